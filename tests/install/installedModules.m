% The installed Octave folder as a user meets it: added to the path with addpath, the
% gateway solves the scalar model x(t+1) - 2.5 x(t) + x(t-1) = 0 (H = [1, -2.5, 1],
% roots 2 and 0.5, stable solution x(t) = 0.5 x(t-1)), and a kernel module stacks a
% lower triangle as Octave's own indexing does.
%
%   octave-cli --no-gui --norc --quiet installedModules.m <installed mex/octave folder>
% Exits with 1 after listing every failed check.
args = argv();
addpath(args{end});
failures = {};

for name = {'sparseQuorGateway', 'lowerTriStack'}
  where = which(name{1});
  if ~strncmp(where, args{end}, numel(args{end}))
    failures{end+1} = sprintf('%s found at "%s", not in the installed folder', name{1}, where);
  end
end

H = [1, -2.5, 1];
[qt, roots, newht, maxNumberOfHElements, auxiliaryInitialConditions, rowsInQ, essential, ...
 returnCode] = sparseQuorGateway(H', 1, 100, 1, 3, 1, 0, 0);
if returnCode ~= 0 || auxiliaryInitialConditions ~= 0 || rowsInQ ~= 1 || essential ~= 2
  failures{end+1} = sprintf('returnCode %d, auxiliaryInitialConditions %d, rowsInQ %d, essential %d', ...
                            returnCode, auxiliaryInitialConditions, rowsInQ, essential);
else
  Q = full(qt(1:2, 1))';
  B = -Q(2) \ Q(1);
  printf('B = %g\n', B);
  if abs(B - 0.5) > 1e-12
    failures{end+1} = sprintf('B = %.17g, expected 0.5', B);
  end
  if max(abs(sort(roots(1:2)) - [0.5, 2])) > 1e-12
    failures{end+1} = sprintf('roots %s, expected 2 and 0.5', mat2str(roots(1:2)));
  end
end

A = magic(4);
stacked = lowerTriStack(A);
if ~isequal(stacked, A(logical(tril(ones(4)))))
  failures{end+1} = sprintf('lowerTriStack gave %s', mat2str(stacked'));
end

for k = 1:numel(failures)
  printf('FAIL %s\n', failures{k});
end
if ~isempty(failures)
  exit(1);
end
printf('PASS\n');
