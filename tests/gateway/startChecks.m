% startChecks(): begins an Octave test script run as `octave-cli script.m <folder>`:
% no failed checks yet, and the folder of the modules under test on the path.
function startChecks()
  global failures;
  failures = {};
  args = argv();
  addpath(args{end});
end
