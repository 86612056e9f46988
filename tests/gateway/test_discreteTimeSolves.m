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

% The solve of H (hrows n, one lead) with the gateway's settings for discrete time, and
% the solution X = -Q_R^-1 Q_L of every lag that its Q gives (empty when it gives none).
function [code, rowsInQ, X] = solveModel(H, n)
  hcols = columns(H);
  [qt, roots, newht, mark, aux, rowsInQ, ess, code] = ...
      sparseQuorGateway(sparse(H'), 1, 1e7, 1, hcols, n, 0, 0);
  X = [];
  if code == 0 && rowsInQ == n
    Q = full(qt(1:hcols - n, 1:rowsInQ))';
    X = -Q(:, end - n + 1:end) \ Q(:, 1:end - n);
  end
end

% Factors of H = [-N*B, N - M*B, M] for P(l) = (l I - X)(l I - B), X and B similar to
% the block-diagonal Dx and Db by well-conditioned mixings (I + E / sqrt(r)); M = I
% keeps H within the gateway's 70% of stored elements.
function [B, M, N] = withRoots(Dx, Db)
  r = rows(Dx);
  mix = @() eye(r) + (2*rand(r) - 1) / sqrt(r);
  Sx = mix(); Sb = mix();
  M = eye(r);
  N = -(Sx * Dx / Sx);
  B = Sb * Db / Sb;
end

% The real block of a complex pair of modulus m and angle a.
function P = pairBlock(m, a)
  P = m * [cos(a), sin(a); -sin(a), cos(a)];
end

% Large roots of moduli 1.01-1.05, every third a complex pair; stable ones 0.9-0.99.
function [Dx, Db] = circleRoots(r)
  Dx = [];
  while rows(Dx) < r
    if mod(rows(Dx), 3) == 0 && rows(Dx) + 1 < r
      Dx = blkdiag(Dx, pairBlock(1.01 + 0.04*rand(), 0.2 + 2.3*rand()));
    else
      Dx = blkdiag(Dx, sign(rand() - 0.5) * (1.01 + 0.04*rand()));
    end
  end
  Db = diag(sign(rand(r, 1) - 0.5) .* (0.9 + 0.09*rand(r, 1)));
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

% Models with known roots: each call must end as the Schur form would (with code 2010
% where one large root more than required hides behind a repeated root), and where the
% code is 0, with B within 1e-9.
rand("state", 11);
families = {};
for c = {{20, 2, 0}, {33, 4, 1e-12}, {45, 3, 0}, {53, 5, 1e-9}}  % hrows, copies, spread
  [r, k, spread] = c{1}{:};
  Dx = diag([2 + (0:k-1)*spread, 1.3 + 2.2*rand(1, r - k)]);
  Db = diag([1.25; sign(rand(r - 1, 1) - 0.5) .* (0.9*rand(r - 1, 1))]);
  [B, M, N] = withRoots(Dx, Db);
  families(end + 1, :) = {sprintf("root 2 %d times, hrows %d", k, r), [-N*B, N - M*B, M], [], 2010};
end
for c = {{28, 1.6, 1e-14}, {15, 1.02, 1e-9}, {45, 1.02, 1e-12}, {20, 1.6, 1e-6}}  % hrows, l, d
  [r, l, d] = c{1}{:};
  Dx = blkdiag([l, 1; d, l], diag(1.3 + 2.2*rand(r - 2, 1)));
  Db = diag(sign(rand(r, 1) - 0.5) .* (0.9*rand(r, 1)));
  [B, M, N] = withRoots(Dx, Db);
  families(end + 1, :) = {sprintf("pair [%g 1; %g %g], hrows %d", l, d, l, r), [-N*B, N - M*B, M], B, 0};
end
for r = [32, 49]
  [Dx, Db] = circleRoots(r);
  [B, M, N] = withRoots(Dx, Db);
  families(end + 1, :) = {sprintf("near the circle, hrows %d", r), [-N*B, N - M*B, M], B, 0};
end
for r = [25, 50]  % the stable pair 0.99 first, the other stable roots 0.5-0.95
  [Dx, Db] = circleRoots(r);
  Db = blkdiag(pairBlock(0.99, 0.3 + 2.5*rand()), diag(sign(rand(r - 2, 1) - 0.5) .* (0.5 + 0.45*rand(r - 2, 1))));
  [B, M, N] = withRoots(Dx, Db);
  families(end + 1, :) = {sprintf("stable pair 0.99 first, hrows %d", r), [-N*B, N - M*B, M], B, 0};
end
% Two decoupled equations, two lags, one lead: P(l) = (l I + N)(l^2 I - B1 l - B2), large
% roots 2.205 and 1.505, stable pairs 0.6488 e^(+-0.3i) and 0.6457 e^(+-0.35i), whose
% Arnoldi iteration stops at its limit from nearly every start
B1 = diag(2 * [0.6488, 0.6457] .* cos([0.3, 0.35]));
B2 = -diag([0.6488, 0.6457].^2);
N = -diag([2.205, 1.505]);
families(end + 1, :) = {"two lags, stable pairs 0.6488 and 0.6457", ...
                        [-N*B2, -N*B1 - B2, N - B1, eye(2)], [B2, B1], 0};
for k = 1:rows(families)
  [what, H, X, want] = families{k, :};
  for call = 1:3
    label = sprintf("%s, call %d", what, call);
    [code, rq, Xq] = solveModel(H, rows(H));
    check(code == want, sprintf("%s: returnCode %d", label, code));
    if want == 0 && ~isempty(Xq)
      err = max(abs(Xq(:) - X(:))) / max(1, max(abs(X(:))));
      check(err < 1e-9, sprintf("%s: B off by %.2g", label, err));
    end
  end
end

reportChecks("discrete-time solves in Octave");
