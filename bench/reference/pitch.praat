# Prints the reference pitch track of a sound file, one line per 10 ms
# frame: time in seconds and pitch in Hz (0 where the frame is unvoiced).
# Praat's autocorrelation method with its standard voicing settings.
form Pitch
  sentence file x.wav
  real floor 75
  real ceiling 500
endform
Read from file: file$
To Pitch (ac): 0.01, floor, 15, "no", 0.03, 0.45, 0.01, 0.35, 0.14, ceiling
n = Get number of frames
for i to n
  t = Get time from frame number: i
  f = Get value in frame: i, "Hertz"
  if f = undefined
    f = 0
  endif
  appendInfoLine: fixed$(t, 6), " ", fixed$(f, 2)
endfor
