% sparseQuorGateway in Octave against Octave's own QZ, in one session: the same
% generated one-lag, one-lead models with a known stable solution B, solved by
%   - sparseQuorGateway, then B = -Q_R \ Q_L from its Q (backslash; dense when Q is), and
%   - qz + ordqz of the companion pencil, stable roots first, B = Z21 / Z11.
% Discrete time (the gateway runs its Arnoldi path) and continuous time (its sorted
% Schur path). Tables go to standard error; the solver's own lines go to standard
% output, which tools/run-bench discards.
%
%   octave-cli --no-gui --norc gatewayBench.m <folder of sparseQuorGateway.mex> [hrows ...]
1;

function say(varargin)
  fprintf(stderr, varargin{:});
  fflush(stderr);
end

% Upper-triangular pattern U (diagonal d, nOff off-diagonals per row drawn in a band),
% rows permuted by p and columns by q, rows with keep(i) false left empty.
function S = permutedTriangle(d, nOff, offSize, p, q, keep)
  n = numel(d);
  I = []; J = []; V = [];
  for i = find(keep(:))'
    I(end+1) = p(i); J(end+1) = q(i); V(end+1) = d(i);
    c = i;
    for k = 1:nOff
      c = c + randi(40);
      if c > n, break; end
      I(end+1) = p(i); J(end+1) = q(c); V(end+1) = offSize * (2 * rand() - 1);
    end
  end
  S = sparse(I, J, V, n, n);
end

% H = [-N*B, N - M*B, M], P(l) = (l M + N)(l I - B). Discrete: B's roots in (-0.8, 0.8),
% the others of modulus 1.5 to 3. Continuous: B's roots in (-1.5, -0.1), the others
% positive, 1.5 to 3. leadShare of the equations have a lead.
function [H, B] = generate(n, leadShare, continuous, seed)
  rand('seed', seed);
  pb = randperm(n); pm = randperm(n); qm = randperm(n);
  if continuous
    db = -0.1 - 1.4 * rand(n, 1);
  else
    db = 1.6 * rand(n, 1) - 0.8;
  end
  dm = (0.5 + 0.5 * rand(n, 1)) .* sign(rand(n, 1) - 0.5);
  big = 1.5 + 1.5 * rand(n, 1);
  if continuous
    dn = -dm .* big;
  else
    dn = abs(dm) .* big .* sign(rand(n, 1) - 0.5);
  end
  withLead = false(n, 1);
  order = randperm(n);
  withLead(order(1:max(1, round(leadShare * n)))) = true;
  B = permutedTriangle(db, 2, 0.3, pb, pb, true(n, 1));
  M = permutedTriangle(dm, 1, 0.3, pm, qm, withLead);
  N = permutedTriangle(dn, 1, 0.3, pm, qm, true(n, 1));
  H = [-N * B, N - M * B, M];
end

% B from Octave's QZ: A z_t = E z_{t+1} for z_t = [x_{t-1}; x_t]; B = Z21 / Z11.
function [B, secs] = qzSolution(H, n, continuous)
  t0 = tic;
  Hd = full(H);
  A = [zeros(n), eye(n); -Hd(:, 1:n), -Hd(:, n+1:2*n)];
  E = [eye(n), zeros(n); zeros(n), Hd(:, 2*n+1:3*n)];
  % continuous time reads the same pencil with z = [x; Dx]: the stable roots have Re < 0
  [AA, BB, Q, Z] = qz(A, E);
  if continuous
    [AA, BB, Q, Z] = ordqz(AA, BB, Q, Z, 'lhp');
  else
    [AA, BB, Q, Z] = ordqz(AA, BB, Q, Z, 'udi');
  end
  B = Z(n+1:2*n, 1:n) / Z(1:n, 1:n);
  secs = toc(t0);
end

% B from sparseQuorGateway: Q' comes back hcols-hrows x rowsInQ.
function [B, secs, rc, ess, aux, rq] = gatewaySolution(H, n, continuous)
  cap = 4 * n * n + 20 * nnz(H) + 10000;
  t0 = tic;
  [qt, roots, newht, mx, aux, rq, ess, rc] = ...
      sparseQuorGateway(H', 1, cap, double(~continuous), 3 * n, n, 0, 0);
  B = [];
  if rc == 0 && rq == n
    Q = qt(1:2*n, 1:rq)';
    if nnz(Q) > 0.2 * numel(Q)
      Q = full(Q);  % the Schur vectors fill Q: a dense solve is what a user would pick
    end
    B = -Q(:, n+1:2*n) \ Q(:, 1:n);
  end
  secs = toc(t0);
end

function e = relErr(B, want)
  if isempty(B) || ~isequal(size(B), size(want))
    e = Inf;
  else
    e = max(abs(B(:) - want(:))) / max(1, max(abs(want(:))));
  end
end

args = argv();
addpath(args{1});
sizes = [100 200 400 800];
if numel(args) > 1
  sizes = cellfun(@str2num, args(2:end))(:)';
end
threads = getenv('OPENBLAS_NUM_THREADS');
if isempty(threads), threads = 'default (unset)'; end

families = {
  'discrete time, 5% of equations with a lead (few large roots): Arnoldi path', 0.05, false, sizes
  'discrete time, all equations with a lead (half the roots large): Arnoldi path', 1.0, false, sizes(sizes <= 200)
  'continuous time, all equations with a lead: sorted Schur path', 1.0, true, sizes
  'continuous time, 5% of equations with a lead: sorted Schur path', 0.05, true, sizes(sizes <= 400)
};
say('\n== Solver in Octave %s (BLAS threads %s): sparseQuorGateway + B = -Q_R\\Q_L against qz + ordqz ==\n', ...
    version(), threads);
for f = 1:rows(families)
  [name, leadShare, continuous, fsizes] = families{f, :};
  say('\n-- %s --\n', name);
  say('%6s %6s %5s %5s | %9s %8s | %9s %8s | %7s  %s\n', 'hrows', 'n', 'aux', 'large', ...
      'qz s', 'err', 'gateway s', 'err', 'x', 'check');
  for n = fsizes
    [H, Bknown] = generate(n, leadShare, continuous, 1000 + n);
    Bknown = full(Bknown);
    [Bq, tq] = qzSolution(H, n, continuous);
    [Bg, tg, rc, ess, aux, rq] = gatewaySolution(H, n, continuous);
    eq = relErr(Bq, Bknown); eg = relErr(Bg, Bknown);
    verdict = 'ok';
    if eq > 1e-6 || eg > 1e-6, verdict = 'INEXACT'; end
    if ~isfinite(eq) || ~isfinite(eg), verdict = sprintf('FAILED (returnCode %d)', rc); end
    say('%6d %6d %5d %5d | %9.3f %8.1e | %9.3f %8.1e | %7.1f  %s\n', n, ess, aux, rq - aux, ...
        tq, eq, tg, eg, tq / tg, verdict);
  end
end
say('(seconds: wall clock of tic/toc; x = qz time / gateway time; err = max|B - known B|)\n');
