% Example: a model with one lag and one lead, solved through sparseQuorGateway.
%
%   octave-cli --no-gui --norc tools/example.m <folder of sparseQuorGateway.mex>
%
% The model is H = [-N*B, N - M*B, M] for block-diagonal B, M and N, so that the
% stable solution is x(t) = B x(t-1); the script prints Q, the roots, the counts and
% the B that Q gives.
args = argv();
if ~isempty(args)
  addpath(args{end});
end

b = {[0.5 0.3; -0.2 0.4], [0.6 0.1; 0 -0.3], [0.2 0; 0.1 0.7]};
m = {[1 0.5; 0.2 1], eye(2), [1 0; 0.3 1]};
n = {[-2 0.3; 0.1 -3], [-2 -1.5; 1.5 -2], [-4 0.2; 0 -2.5]};
B = blkdiag(b{:});
M = blkdiag(m{:});
N = blkdiag(n{:});
hrows = rows(B);
hcols = 3 * hrows;
leads = 1;
H = [-N*B, N - M*B, M];

[qt, roots, newht, maxNumberOfHElements, auxiliaryInitialConditions, rowsInQ, ...
 essential, returnCode] = sparseQuorGateway(sparse(H'), leads, 100000, 1, hcols, hrows, 0, 0);

printf("\nreturnCode = %d\n", returnCode);
printf("auxiliaryInitialConditions = %d\n", auxiliaryInitialConditions);
printf("rowsInQ = %d\n", rowsInQ);
printf("essential = %d\n", essential);
printf("maxNumberOfHElements = %d\n", maxNumberOfHElements);
if returnCode ~= 0
  exit(1);
end
Q = full(qt(1:hcols - hrows, 1:rowsInQ))';
printf("\nQ (%d x %d):\n", rows(Q), columns(Q));
disp(Q);
printf("roots:\n");
disp(roots(1:essential).');
Bq = -Q(:, end - rowsInQ + 1:end) \ Q(:, 1:end - rowsInQ);
Bq = Bq(1:hrows, end - hrows + 1:end);
printf("B from Q (largest difference from the model's B: %.3g):\n", max(abs(Bq(:) - B(:))));
disp(Bq);
