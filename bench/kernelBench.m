% The kernel modules in Octave against what a user would otherwise run, in one session:
% shockFilter and lagFilter against Octave's built-in filter on the same series, and
% every variance recursion against the plain Octave loop a user would write for it
% (first-order models, the loop written out as its formula reads). Each pair is
% checked to agree before it is timed. Tables go to standard error.
%
%   octave-cli --no-gui --norc kernelBench.m <folder of the kernel .mex files> [T ...]
1;

function say(varargin)
  fprintf(stderr, varargin{:});
  fflush(stderr);
end

% Seconds per call of f with nout outputs: the best of repeated runs (at least 3 runs and 0.2 s in all;
% one run when a single call takes longer than 0.3 s).
function s = best(f, nout)
  s = Inf; total = 0; runs = 0; r = cell(1, nout);
  while runs < 3 || total < 0.2
    t0 = tic; [r{:}] = f(); t = toc(t0);
    s = min(s, t); total = total + t; runs = runs + 1;
    if t > 0.3, break; end
  end
end

function e = relErr(got, want)
  e = max(abs(got(:) - want(:))) / max(1, max(abs(want(:))));
end

% ---- what a user would run instead ----

function [e, S] = shockByFilter(y, theta, q, T)
  e = zeros(size(y));
  e(q+1:T) = filter(1, [1; theta(:)], y(q+1:T));
  S = sum(e .^ 2);
end

% y(t) = x(t) + phi(1) y(t-1) + ... from row p+1 on, the first p rows kept: the FIR
% inverse of the first p rows makes filter start from them.
function y = lagByFilter(x, phi, p)
  a = [1; -phi(:)];
  y = filter(1, a, [filter(a, 1, x(1:p)); x(p+1:end)]);
end

function h = condVarLoop(e, c, b, m, T)
  h = zeros(size(e));
  h(1:m) = b;
  for t = m+1:T
    h(t) = c(1) + c(2) * e(t-1)^2 + c(3) * h(t-1);
  end
end

function h = logVarLoop(e, c, b, m, T)
  h = zeros(size(e));
  h(1:m) = b * b;
  for t = m+1:T
    z = e(t-1) / sqrt(h(t-1));
    h(t) = exp(c(1) + c(2) * z + c(3) * abs(z) + c(4) * log(h(t-1)));
  end
end

function h = logVarShiftLoop(e, c, b, m, T, x)
  h = zeros(size(e));
  h(1:m) = b * b;
  for t = m+1:T
    z = e(t-1) / h(t-1);
    h(t) = exp(c(1) + x(t) + c(2) * z + c(3) * abs(z) + c(4) * log(h(t-1)));
  end
end

function s = twoSeriesLoop(a, bs, c, b, m, T)
  s = zeros(size(a));
  s(1:m) = b;
  for t = m+1:T
    s(t) = c(1) + c(2) * a(t-1) + c(3) * bs(t-1) + c(4) * s(t-1);
  end
end

function s = powerLoop(a, bs, c, d, w, b, m, T)
  s = zeros(T, 1);
  s(1:m) = b;
  for t = m+1:T
    s(t) = (c(1) + c(2) * a(t-1)^d + c(3) * bs(t-1)^d + c(4) * s(t-1)^w)^(1 / w);
  end
end

function [w, a, d] = derivLoop(beta, e, h, m, T, b)
  w = zeros(size(e)); a = w; d = w;
  w(1:m) = 1; a(1:m) = b * b; d(1:m) = b * b;
  for t = m+1:T
    w(t) = 1 + w(t-1) * beta;
    a(t) = e(t-1)^2 + a(t-1) * beta;
    d(t) = h(t-1) + d(t-1) * beta;
  end
end

function [u, h, S] = premiumLoop(y, b, theta, omega, lambda, alpha, beta, m, T)
  u = zeros(size(y)); h = u;
  h(1:m) = b * b;
  w = b; S = 0;
  for t = m+1:T
    if t > m + 1, w = u(t-1); end
    h(t) = omega + alpha * w^2 + beta * h(t-1);
    u(t) = y(t) - lambda * sqrt(h(t)) - theta * u(t-1);
    S = S + u(t)^2 / h(t);
  end
end

% Two series, one lag: s(t, :) = c' + x(t-1, :) A' + s(t-1, :) B'.
function s = vectorLoop(x, c, A, B, m, s0)
  [M, K] = size(x);
  s = zeros(M, K);
  s(1:m, :) = repmat(s0(:)', m, 1);
  At = reshape(A, K, K); Bt = reshape(B, K, K);  % At(l, k): lag of series l into k
  for t = m+1:M
    s(t, :) = c(:)' + x(t-1, :) * At + s(t-1, :) * Bt;
  end
end

args = argv();
addpath(args{1});
sizes = [1e4 1e5 1e6];
if numel(args) > 1
  sizes = cellfun(@str2num, args(2:end))(:)';
end
rand('seed', 7); randn('seed', 7);
say('\n== Kernels in Octave %s: modules against filter and against plain loops ==\n', version());
say('%-20s %-28s %8s | %10s %10s %8s | %8s\n', 'module', 'against', 'T', 'module s', ...
    'Octave s', 'x', 'err');
rows_ = {};
for T = sizes
  e = randn(T, 1); hs = 0.5 + rand(T, 1); pos1 = 0.5 + rand(T, 1); pos2 = 0.5 + rand(T, 1);
  y = randn(T, 1); x2 = randn(T, 2); xs = 0.1 * randn(T, 1);
  cases = {};
  % shockFilter, MA(2) residuals, against filter
  theta = [0.4; -0.2]; q = 2;
  cases(end+1, :) = {'shockFilter', 'filter', @() shockFilter(y, theta, q, T), ...
                     @() shockByFilter(y, theta, q, T), 2};
  % lagFilter, AR(2) filter of one series, against filter
  phi = [0.5; 0.3]; p = 2;
  cases(end+1, :) = {'lagFilter', 'filter', @() lagFilter(y, phi, p, []), ...
                     @() lagByFilter(y, phi, p), 1};
  c = [0.05; 0.1; 0.85];
  cases(end+1, :) = {'condVarFilter', 'loop', @() condVarFilter(e, c, 1.2, 1, 1, 1, T), ...
                     @() condVarLoop(e, c, 1.2, 1, T), 1};
  c = [-0.05; 0.05; 0.1; 0.95];
  cases(end+1, :) = {'logVarFilter', 'loop', @() logVarFilter(e, c, 1.1, 1, 1, 1, 1, T), ...
                     @() logVarLoop(e, c, 1.1, 1, T), 1};
  cases(end+1, :) = {'logVarFilterShift', 'loop', ...
                     @() logVarFilterShift(e, c, 1.1, 1, 1, 1, 1, T, xs), ...
                     @() logVarShiftLoop(e, c, 1.1, 1, T, xs), 1};
  c = [0.1; 0.2; 0.1; 0.6];
  cases(end+1, :) = {'twoSeriesVarFilter', 'loop', ...
                     @() twoSeriesVarFilter(pos1, pos2, c, 0.8, 1, 1, 1, 1, T), ...
                     @() twoSeriesLoop(pos1, pos2, c, 0.8, 1, T), 1};
  cases(end+1, :) = {'powerVarFilter', 'loop', ...
                     @() powerVarFilter(pos1, pos2, c, 1.5, 0.8, [], 1, 1, 1, 1, T, 0.8), ...
                     @() powerLoop(pos1, pos2, c, 1.5, 0.8, 0.8, 1, T), 1};
  cases(end+1, :) = {'condVarFilterDeriv', 'loop', ...
                     @() condVarFilterDeriv(0.85, 1, 1, e, hs, 1, T, 1.2), ...
                     @() derivLoop(0.85, e, hs, 1, T, 1.2), 3};
  cases(end+1, :) = {'premiumVarFilter', 'loop', ...
                     @() premiumVarFilter(0.3 * y, [], 0.7, 0.2, 0.05, 0.1, 0.1, 0.8, 1, 1, 1, 1, T), ...
                     @() premiumLoop(0.3 * y, 0.7, 0.2, 0.05, 0.1, 0.1, 0.8, 1, T), 3};
  A = [0.2 0.05 -0.1 0.3]; Bv = [0.4 0.1 0.05 0.3];
  cases(end+1, :) = {'vectorVarFilter', 'loop', ...
                     @() vectorVarFilter(x2, [0.1; 0.2], A, Bv, 1, 2, [], 1, [], [1; 2]), ...
                     @() vectorLoop(x2, [0.1; 0.2], A, Bv, 1, [1; 2]), 1};
  for k = 1:rows(cases)
    [module, against, fm, fo, nout] = cases{k, :};
    gm = cell(1, nout); go = cell(1, nout);
    [gm{:}] = fm(); [go{:}] = fo();
    err = 0;
    for i = 1:nout, err = max(err, relErr(gm{i}, go{i})); end
    tm = best(fm, nout);
    to = best(fo, nout);
    flag = '';
    if err > 1e-9, flag = '  DISAGREE'; end
    say('%-20s %-28s %8d | %10.6f %10.6f %8.1f | %8.1e%s\n', module, against, T, tm, to, ...
        to / tm, err, flag);
  end
end
say('(seconds per call, best of repeated runs; x = Octave / module; targets: x >= 1 against ');
say('filter, x >= 50 against the loop)\n');
