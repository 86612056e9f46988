% reportChecks(name): prints how the checks of the test script `name` went and ends
% Octave with status 1 when any failed.
function reportChecks(name)
  global failures;
  if isempty(failures)
    printf("%s: all checks passed\n", name);
  else
    printf("%s: %d checks failed\n", name, numel(failures));
    exit(1);
  end
end
