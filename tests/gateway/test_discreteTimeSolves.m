% Discrete-time models through sparseQuorGateway (whose solver then tries Arnoldi
% iteration first): models whose large roots form a non-normal, defective or multiple
% cluster, and well-behaved ones, must come back with code 0 and the known B on every
% call, and a genuine Blanchard-Kahn failure with its code. Argument: the folder of
% sparseQuorGateway.mex.
1;

% The solve of H = [-N*B, N - M*B, M] (one lag, one lead) with the gateway's settings
% for discrete time, and the B that its Q gives (empty when it gives none).
function [code, rowsInQ, Bq] = solveOneLead(B, M, N)
  n = rows(B);
  H = [-N*B, N - M*B, M];
  [qt, roots, newht, mark, aux, rowsInQ, ess, code] = ...
      sparseQuorGateway(sparse(H'), 1, 1e7, 1, 3 * n, n, 0, 0);
  Bq = [];
  if code == 0 && rowsInQ == n
    Q = full(qt(1:2 * n, 1:rowsInQ))';
    X = -Q(:, n + 1:end) \ Q(:, 1:n);
    Bq = X(1:n, :);
  end
end

addpath(fileparts(mfilename("fullpath")));  % startChecks, check, reportChecks
startChecks();

shift = @(n) diag(ones(n - 1, 1), 1);  % the upper shift S
rand("state", 7);
g = 40;
sprinkled = @(s) s * (2*rand(g) - 1) .* (rand(g) < 0.1);  % H may be at most 70% full
% name, B, M, N
models = {
  "shifted cluster (hrows 60)", 0.5*eye(60) + 0.2*shift(60), eye(60) + 0.1*shift(60)', -3*eye(60) + 0.1*shift(60);
  "Jordan block of large roots", 0.5*eye(10) + 0.3*shift(10), eye(10), -3*eye(10) + shift(10);
  "multiple large root", diag(0.2 + 0.5*(0:5)/6) + 0.1*shift(6), eye(6), -3*eye(6);
  "non-normal lead factor", 0.5*eye(20), eye(20), -diag(2 + 0.02*(0:19)) + triu(2*sin(reshape(1:400, 20, 20)), 1);
  "well-behaved (hrows 40)", 0.2*eye(g) + sprinkled(0.1), eye(g), -diag(2 + 3*(0:g-1)/g) + sprinkled(0.3);
};
for k = 1:rows(models)
  [what, B, M, N] = models{k, :};
  for call = 1:3
    [code, rq, Bq] = solveOneLead(B, M, N);
    label = sprintf("%s, call %d", what, call);
    check(code == 0, sprintf("%s: returnCode %d", label, code));
    check(rq == rows(B), sprintf("%s: rowsInQ %d", label, rq));
    if ~isempty(Bq)
      err = max(abs(Bq(:) - B(:))) / max(1, max(abs(B(:))));
      check(err < 1e-8, sprintf("%s: B off by %.2g", label, err));
    end
  end
end

% Genuine Blanchard-Kahn failures: one decoupled variable whose lead root lies inside
% the unit circle (too few large roots) or whose stable root lies outside (too many).
bk = {
  "too few large roots", 0.8, 0.3, 2009, 11;
  "too many large roots", 2.5, 1.5, 2010, 13;
};
for k = 1:rows(bk)
  [what, leadRoot, stableRoot, want, wantRows] = bk{k, :};
  B = blkdiag(stableRoot, 0.2*eye(11) + 0.05*shift(11));
  N = blkdiag(-leadRoot, -3*eye(11) + 0.3*shift(11));
  [code, rq] = solveOneLead(B, eye(12), N);
  check(code == want, sprintf("%s: returnCode %d", what, code));
  check(rq == wantRows, sprintf("%s: rowsInQ %d", what, rq));
end

reportChecks("discrete-time solves in Octave");
