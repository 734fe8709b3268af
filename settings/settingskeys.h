#pragma once

// Every key of the settings store, each written once here. A key is its
// group and its name joined by a slash; handles are never put into a group,
// so every key is passed whole.
namespace SettingsKeys {

inline constexpr char Organization[] = "lunabrek";
inline constexpr char Application[] = "qlv";

// Presence alone marks an initialised store; its value is never read.
inline constexpr char AppFirstRun[] = "app/firstrun";

inline constexpr char ViewShowEnergyChart[] = "view/showEnergyChart";
inline constexpr char ViewShowPitchChart[] = "view/showPitchChart";
inline constexpr char ViewShowSpectrogram[] = "view/showSpectrogram";
inline constexpr char ViewShowTerminal[] = "view/showTerminal";
inline constexpr char ViewDefaultPath[] = "view/defaultpath";

inline constexpr char MainWindowSize[] = "mainwindow/size";
inline constexpr char MainWindowPos[] = "mainwindow/pos";
inline constexpr char MainWindowLanguage[] = "mainwindow/language";

// The control panel's dials.
inline constexpr char ProcessingTolerance[] = "processingsettings/tolerance";
inline constexpr char ProcessingLevel[] = "processingsettings/level";

// The processing settings dialog.
inline constexpr char ProcessingCurrentTab[] = "processingsettings/currentTab";
inline constexpr char ProcessingDcFilter[] = "processingsettings/activedcfilter";
inline constexpr char ProcessingPreEmphasisFilter[] = "processingsettings/activepreemphasisfilter";
inline constexpr char ProcessingWindow[] = "processingsettings/currentwindow";
inline constexpr char ProcessingWindowTime[] = "processingsettings/windowtime";
inline constexpr char ProcessingWindowShiftTime[] = "processingsettings/windowshifttime";
inline constexpr char ProcessingBufferTime[] = "processingsettings/buffertime";
inline constexpr char ProcessingShortTimeMethod[] = "processingsettings/method";
// Misspelled, and kept so: stores in the field already hold it this way.
inline constexpr char ProcessingPitchMethod[] = "processingsettings/pitchmehod";
inline constexpr char ProcessingPitchMin[] = "processingsettings/pitchmin";
inline constexpr char ProcessingPitchMax[] = "processingsettings/pitchmax";
inline constexpr char ProcessingFftMethod[] = "processingsettings/fftmethod";
inline constexpr char ProcessingFftSamples[] = "processingsettings/fftsamples";
inline constexpr char ProcessingOrderLpc[] = "processingsettings/orderlpc";
inline constexpr char ProcessingOrderCepstrum[] = "processingsettings/ordercepstrum";
inline constexpr char ProcessingOrderFilterBanks[] = "processingsettings/orderfilterbanks";

// The chart settings dialog; the group's capital S is part of the key.
inline constexpr char ChartCurrentTab[] = "chartSettings/currentTab";
inline constexpr char ChartEnergyLineColor[] = "chartSettings/energyLineColor";
inline constexpr char ChartEnergyLineWidth[] = "chartSettings/energyLineWidth";
inline constexpr char ChartEnergyXAxis[] = "chartSettings/energyXAxis";
inline constexpr char ChartEnergyYAxis[] = "chartSettings/energyYAxis";
inline constexpr char ChartEnergyXGrid[] = "chartSettings/energyXGrid";
inline constexpr char ChartEnergyYGrid[] = "chartSettings/energyYGrid";
inline constexpr char ChartPitchLineColor[] = "chartSettings/pitchLineColor";
inline constexpr char ChartPitchLineWidth[] = "chartSettings/pitchLineWidth";
inline constexpr char ChartPitchXAxis[] = "chartSettings/pitchXAxis";
inline constexpr char ChartPitchYAxis[] = "chartSettings/pitchYAxis";
inline constexpr char ChartPitchXGrid[] = "chartSettings/pitchXGrid";
inline constexpr char ChartPitchYGrid[] = "chartSettings/pitchYGrid";
inline constexpr char ChartSpectrogramColorMap[] = "chartSettings/spectrogramColorMap";
inline constexpr char ChartSpectrogramXAxis[] = "chartSettings/spectrogramXAxis";
inline constexpr char ChartSpectrogramYAxis[] = "chartSettings/spectrogramYAxis";
inline constexpr char ChartMuLaw[] = "chartSettings/muLaw";

// The recorder settings dialog and the recorder. "folder" holds the full
// path of the file that recordings go to, not a folder.
inline constexpr char RecorderDevice[] = "recordersettings/device";
inline constexpr char RecorderCodec[] = "recordersettings/codec";
inline constexpr char RecorderContainer[] = "recordersettings/container";
inline constexpr char RecorderSampleRate[] = "recordersettings/samplerate";
inline constexpr char RecorderFolder[] = "recordersettings/folder";

} // namespace SettingsKeys
