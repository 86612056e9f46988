% check(ok, what): records the failed check `what` (when ok is false) in the global
% failures of an Octave test script and prints it; reportChecks ends the script.
function check(ok, what)
  global failures;
  if ~ok
    failures{end + 1} = what;
    printf("FAIL %s\n", what);
  end
end
