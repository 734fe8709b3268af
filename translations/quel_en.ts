<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- Kept by hand, with every message of the studio, including those of code
     still to come. Running lupdate over the sources marks messages it does not
     find as vanished, and lrelease leaves those out: after any lupdate run,
     check that no message became type="vanished" or "obsolete", and never
     pass -no-obsolete. -->
<TS version="2.1" language="en_GB">
<context>
    <name>AboutApp</name>
    <message>
        <source>About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-size:18pt; font-weight:600;&quot;&gt;Quelvo Studio&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-size:10pt; font-weight:600; font-style:italic; color:#55aaff;&quot;&gt;An easy way to improve Linguistic Research&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;!DOCTYPE HTML PUBLIC &quot;-//W3C//DTD HTML 4.0//EN&quot; &quot;http://www.w3.org/TR/REC-html40/strict.dtd&quot;&gt;
&lt;html&gt;&lt;head&gt;&lt;meta name=&quot;qrichtext&quot; content=&quot;1&quot; /&gt;&lt;style type=&quot;text/css&quot;&gt;
p, li { white-space: pre-wrap; }
&lt;/style&gt;&lt;/head&gt;&lt;body style=&quot; font-family:&apos;MS Shell Dlg 2&apos;; font-size:8.25pt; font-weight:400; font-style:normal;&quot;&gt;
&lt;p align=&quot;justify&quot; style=&quot; margin-top:12px; margin-bottom:12px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px; background-color:#ffffff;&quot;&gt;&lt;span style=&quot; font-family:&apos;Helvetica Neue,Helvetica,Geneva,sans-serif&apos;; font-size:10pt; font-weight:600; color:#000000; background-color:#ffffff;&quot;&gt;Quelvo Studio is a multiplatform free software tool for linguistic research. It&apos;s designed to support the process of vocalization and speech recognition in speech therapy teaching by an easy variety of measurements and tasks like measuring duration, formants or pitch.&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Windows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backspace</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mac</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Linux</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Android</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-weight:600; color:#000000;&quot;&gt;Free software for research and teaching.&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Contact: &lt;a href=&quot;mailto:quelvo.studio@example.org&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0000ff;&quot;&gt;quelvo.studio@example.org&lt;/span&gt;&lt;/a&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ChartSettingsDialog</name>
    <message>
        <source>Chart Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Energy Chart</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Grosor - Linea</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Color - Linea</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>X Axis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Y Axis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>X Grid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Y Grid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pitch Chart</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Spectrogram Chart</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Color</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Spectral</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Grey</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hues</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Compretion Factor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restore</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ControlWidget</name>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-size:10pt; font-weight:600;&quot;&gt;Level&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-size:10pt; font-weight:600;&quot;&gt;Tolerance&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FolderListView</name>
    <message>
        <source>No supported files founded</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FolderWidget</name>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Date modified:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Size:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Date created:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Directory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File %1 loaded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File format not supported. Only mnocanal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error reading file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error while loading file %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error refreshing file %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sample rate of %1 Hz cannot be played: the audio output plays %2 Hz to %3 Hz.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LevelThreSholdDetector</name>
    <message>
        <source>Level Dector</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;!DOCTYPE HTML PUBLIC &quot;-//W3C//DTD HTML 4.0//EN&quot; &quot;http://www.w3.org/TR/REC-html40/strict.dtd&quot;&gt;
&lt;html&gt;&lt;head&gt;&lt;meta name=&quot;qrichtext&quot; content=&quot;1&quot; /&gt;&lt;style type=&quot;text/css&quot;&gt;
p, li { white-space: pre-wrap; }
&lt;/style&gt;&lt;/head&gt;&lt;body style=&quot; font-family:&apos;MS Shell Dlg 2&apos;; font-size:8.25pt; font-weight:400; font-style:normal;&quot;&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-size:10pt; font-weight:600;&quot;&gt;Quelvo Studio will try to detect the best level threshold and tolerance to estimate correctly the  speech&apos;s melodic componentes.&lt;/span&gt;&lt;/p&gt;
&lt;p style=&quot;-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px; font-size:10pt; font-weight:600;&quot;&gt;&lt;br /&gt;&lt;/p&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-size:10pt; font-weight:600;&quot;&gt;Try to not speak during the process. When you get ready, click on  record button. It will takes a few seconds.&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No sound came from the audio input, so no level could be measured. Check the input in the record settings; the dials are unchanged.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The audio input delivers samples in a format that cannot be read, so no level could be measured; the dials are unchanged.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only digital silence came from the audio input, so no level could be measured. Check the input in the record settings; the dials are unchanged.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The audio input could not be recorded, so no level could be measured; the dials are unchanged.
%1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>QLV</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click to record speech signals </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+R</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open an existing audio file </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+O</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save the current signal </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+S</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Print</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Print the current signal processing </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+P</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toggle Full Screen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F11</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Processing Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chart Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About QLV</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About Qt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Energy  Chart</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pitch Chart</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Spectrogram</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Terminal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Overview</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Follow Us</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Like This</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Source Code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Estimate Levels</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Spanish</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>English</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Language</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings Toolbar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record Toolbar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Accept</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recorder is not available or not supported. Maybe your device settings may be blocking the microphone. It may be necessary to adjust Firewall settings to allow access.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 ms of 40 ms</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 blocks dropped</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 ms of audio missed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time (s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Energy (dB)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Normalized AZCR</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frequency (Hz)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Codec: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Samplerate:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Container: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Short Time Analysis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Window Time: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hope Time: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Buffer Time: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frequency Analysis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LPC order: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cepstrum order: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Filter Banks: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Results</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export Chart As File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>JPEG (*.jpg)
BMP (*.bmp)
PNG (*.png)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chart not available: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The report could not be printed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The report could not be printed to %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The chart was not saved to %1: the name must end in .jpg, .jpeg, .bmp or .png.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The chart was not saved to %1: the chart has no picture.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The chart could not be saved to %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The chart could not be copied: it has no picture.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recovered unfinished recording %1 (%2 s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 already holds a recording of %2 s. Replace it with a new one?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 already holds a recording of %2 KiB. Replace it with a new one?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace Recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Recorder</name>
    <message>
        <source>Recording into %1 failed: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The audio input delivers no sound; the recording into %1 was abandoned.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>At least %1 s of audio were lost while recording into %2: more came at once than the capture holds (%3 s). The file is that much shorter; the charts show the gaps.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recorder is not set up.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording in %1 could not be finished in time; what it holds was kept.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no space is left on the device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the audio input is not available</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the codec %1 cannot be stored in the container %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot record into %1: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is a folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is a named pipe</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is a device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The disk holding %1 is full: the recording stopped, and %2 s of audio were kept.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording in %1 could not be finished in time; it held no audio.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is being recorded into by another recording (in this studio or another one); it was left as it is. Choose another file in Record Settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording in %1 could not be finished.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording in %1 could not be finished before the studio quit.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is being recorded, but it could not be entered in the studio&apos;s list of takes (%2): if the studio is killed or the power fails now, the next start cannot repair it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording into %1 failed: the folder %2 does not exist.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording did not start: %1 is still held by an earlier recording whose audio input stopped delivering sound. Press Record again to record under another name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>another studio kept it locked</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it cannot be written: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its folder %1 cannot be made</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its lock file cannot be made in %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RecorderCalibrationSource</name>
    <message>
        <source>No temporary file can be made for the calibration recording in %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WavReader</name>
    <message>
        <source>Playback of %1 could not start: the audio output is not available.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Playback of %1 stopped: the connection to the sound server was lost.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Playback of %1 could not start: the connection to the sound server was lost. Restart the studio to play again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Playback of %1 could not start: the sound server cannot be reached yet. Try again in a few seconds.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Playback of %1 could not start: the sound server has no output device. Press Play again once it has one.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Recorder</name>
    <message>
        <source>The sample rate of %1 Hz is below the lowest the studio records and plays, %2 Hz: choose another rate in the recorder settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording into %1 failed: it is on a read-only disk, which cannot be written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording into %1 failed: the file or its folder cannot be written (no permission).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording into %1 failed: the sound server cannot be reached, so the audio input delivers only silence.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WavReader</name>
    <message>
        <source>Playback of %1 could not start: the sound server cannot be reached. Press Play again once it is running.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
