% The kernel modules in Octave: every module loads as a MEX file; shockFilter and
% lagFilter agree with Octave's own filter on random series; every recursion agrees
% with a plain Octave loop written from its formula; the count checks end the call
% with their messages.
%
% Run with the folder of the built modules on the path:
%   octave-cli --no-gui --norc --quiet --path <module folder> kernelModules.m
% Exits with 1 after listing every failed check.
1;

% ---- reporting ----

function check(ok, what)
  global failures
  if ~ok
    failures{end+1} = what;
  end
end

% got and want have the same shape and agree to rounding (relative to want's scale).
function checkClose(got, want, what)
  if ~isequal(size(got), size(want))
    check(false, sprintf('%s: size %s, expected %s', what, mat2str(size(got)), mat2str(size(want))));
    return;
  end
  scale = max([1; abs(want(:))]);
  err = max([0; abs(got(:) - want(:))]);
  check(all(isfinite(got(:)) == isfinite(want(:))) && err <= 1e-12 * scale, ...
        sprintf('%s: differs by %g (scale %g)', what, err, scale));
end

% Calls module with args, asking for nout outputs (0: a plain statement).
function out = callModule(module, args, nout)
  out = {};
  if nout == 0
    feval(module, args{:});
  else
    [out{1:nout}] = feval(module, args{:});
  end
end

% ---- reference loops, written from each module's recursion (indices from 1) ----

function h = refCondVar(e, c, b, p, q, m, T)
  h = zeros(size(e));
  h(1:m) = b(1);
  for t = m+1:T
    v = c(1);
    for i = 1:p, v = v + c(1+i) * e(t-i)^2; end
    for j = 1:q, v = v + c(1+p+j) * h(t-j); end
    h(t) = v;
  end
end

% shifted: logVarFilterShift (x added to the constant, lags divided by the variance).
function h = refLogVar(e, c, b, p, o, q, m, T, shifted, x)
  h = zeros(size(e));
  h(1:m) = b(1) * b(1);
  for t = m+1:T
    if shifted
      v = c(1) + x(t);
      for i = 1:p, v = v + (c(1+i) * e(t-i)) / h(t-i); end
      for i = 1:o, v = v + c(1+p+i) * abs(e(t-i) / h(t-i)); end
    else
      v = c(1);
      for i = 1:p, v = v + (c(1+i) * e(t-i)) / sqrt(h(t-i)); end
      for i = 1:o, v = v + c(1+p+i) * abs(e(t-i) / sqrt(h(t-i))); end
    end
    for j = 1:q, v = v + c(1+p+o+j) * log(h(t-j)); end
    h(t) = exp(v);
  end
end

function s = refTwoSeries(a, bs, c, b, p, o, q, m, T)
  s = zeros(size(a));
  s(1:m) = b(1);
  for t = m+1:T
    v = c(1);
    for i = 1:p, v = v + c(1+i) * a(t-i); end
    for i = 1:o, v = v + c(1+p+i) * bs(t-i); end
    for j = 1:q, v = v + c(1+p+o+j) * s(t-j); end
    s(t) = v;
  end
end

function s = refPower(a, bs, c, d, w, b, p, o, q, m, T)
  s = zeros(T, 1);
  s(1:m) = b(1);
  for t = m+1:T
    v = c(1);
    for i = 1:p, v = v + c(1+i) * a(t-i)^d; end
    for i = 1:o, v = v + c(1+p+i) * bs(t-i)^d; end
    for j = 1:q, v = v + c(1+p+o+j) * s(t-j)^w; end
    s(t) = v^(1.0 / w);
  end
end

function [w, a, d] = refDeriv(beta, p, q, e, h, m, T, b)
  M = rows(e);
  w = zeros(M, 1); a = zeros(M, p); d = zeros(M, q);
  w(1:m) = 1.0; a(1:m, :) = b(1) * b(1); d(1:m, :) = b(1) * b(1);
  for t = m+1:T
    v = 1.0;
    for j = 1:q, v = v + w(t-j) * beta(j); end
    w(t) = v;
    for i = 1:p
      v = e(t-i)^2;
      for j = 1:q, v = v + a(t-j, i) * beta(j); end
      a(t, i) = v;
    end
    for i = 1:q
      v = h(t-i);
      for j = 1:q, v = v + d(t-j, i) * beta(j); end
      d(t, i) = v;
    end
  end
end

function [u, h, S] = refPremium(y, b, theta, omega, lambda, alpha, beta, m, r, p, q, T)
  u = zeros(size(y)); h = zeros(size(y)); w = zeros(size(y)); S = 0.0;
  h(1:m) = b(1) * b(1); w(1:m) = b(1);
  for t = m+1:T
    v = omega(1);
    for i = 1:p, v = v + alpha(i) * w(t-i)^2; end
    for j = 1:q, v = v + beta(j) * h(t-j); end
    h(t) = v;
    v = y(t) - lambda(1) * sqrt(h(t));
    for i = 1:r, v = v - theta(i) * u(t-i); end
    u(t) = v; w(t) = v;
    S = S + (u(t) * u(t)) / h(t);
  end
end

% Block of lag j (from 1) carries lagged series l into series k at A((j-1)*K*K + (k-1)*K + l).
function s = refVector(x, c, A, B, m, K, L, s0)
  [M, N] = size(x);
  s = zeros(M, N);
  for k = 1:K, s(1:m, k) = s0(k); end
  for t = m+1:M
    for k = 1:K
      v = c(k);
      for j = 1:L, for l = 1:K, v = v + x(t-j, l) * A((j-1)*K*K + (k-1)*K + l); end, end
      for j = 1:L, for l = 1:K, v = v + s(t-j, l) * B((j-1)*K*K + (k-1)*K + l); end, end
      s(t, k) = v;
    end
  end
end

function [e, S] = refShock(y, theta, q, T)
  e = zeros(size(y)); S = 0.0;
  for t = q+1:T
    v = y(t);
    for j = 1:q, v = v - theta(j) * e(t-j); end
    e(t) = v;
    S = S + e(t)^2;
  end
end

function y = refLag(x, phi, p)
  [M, N] = size(x);
  y = x;
  for i = 1:N
    for j = p+1:M
      for k = 1:p, y(j, i) = y(j, i) + phi((i-1)*p + k) * y(j-k, i); end
    end
  end
end

% The same two filters through Octave's filter. shockFilter: residuals of 0 before q,
% so the residuals from q on are y filtered by 1 / (1 + theta(1) z^-1 + ...).
function [e, S] = filterShock(y, theta, q, T)
  e = zeros(size(y));
  if T > q
    e(q+1:T) = filter(1, [1; theta(1:q)(:)], y(q+1:T)(:));
  end
  S = sum(e(:).^2);
end

% lagFilter: each column filtered by 1 / (1 - phi(1) z^-1 - ...) from row p on, its
% first p rows kept; feeding those rows through the inverse (FIR) filter first makes
% filter reproduce them and start the recursion from them.
function y = filterLag(x, phi, p)
  [M, N] = size(x);
  y = x;
  if p <= 0 || p >= M, return; end
  phi = reshape(phi(1:p*N), p, N);
  for i = 1:N
    a = [1; -phi(:, i)];
    y(:, i) = filter(1, a, [filter(a, 1, x(1:p, i)); x(p+1:M, i)]);
  end
end

% ---- the checks ----

global failures
failures = {};

modules = {'condVarFilter', 'condVarFilterDeriv', 'logVarFilter', 'logVarFilterShift', ...
           'twoSeriesVarFilter', 'powerVarFilter', 'premiumVarFilter', 'vectorVarFilter', ...
           'shockFilter', 'lagFilter', 'lowerTriStack', 'lowerTriUnstack'};
for k = 1:numel(modules)
  check(exist(modules{k}) == 3, [modules{k} ': not found as a MEX file']);
end

rand('state', 20240); randn('state', 20240);
pos = @(n) 0.5 + rand(n, 1);     % positive series
sym = @(n) randn(n, 1);          % series of either sign

% One row per call: module, label, inputs, references of the outputs (as many as
% are requested). Random series; orders, pre-sample lengths and ends vary by row.
cases = {};
for g = [1 1 1 40; 2 1 3 40; 0 0 2 25; 3 2 3 3; 1 2 2 1]'
  [p, q, m, T] = deal(g(1), g(2), g(3), g(4));
  e = sym(40); c = [0.1; 0.3 * pos(p) / max(p, 1); 0.5 * pos(q) / max(q, 1)]; b = 1.5;
  cases(end+1, :) = {'condVarFilter', sprintf('p=%d q=%d m=%d T=%d', g), ...
                     {e, c, b, p, q, m, T}, {refCondVar(e, c, b, p, q, m, T)}};
end
e = reshape(sym(12), 3, 4); c = [0.2; 0.4; 0.3];
cases(end+1, :) = {'condVarFilter', '3x4 series, orders 1.9 and 1.2', ...
                   {e, c, [0.7 9], 1.9, 1.2, 2.6, 11.8}, {refCondVar(e, c, 0.7, 1, 1, 2, 11)}};
for g = [1 1 1 1 40; 2 1 1 3 40; 0 0 0 1 10; 1 2 2 2 30]'
  [p, o, q, m, T] = deal(g(1), g(2), g(3), g(4), g(5));
  e = sym(40); x = 0.1 * sym(40); b = -1.2;
  c = [-0.1; 0.2 * sym(p); 0.2 * pos(o) / max(o, 1); 0.6 * pos(q) / max(q, 1)];
  label = sprintf('p=%d o=%d q=%d m=%d T=%d', g);
  cases(end+1, :) = {'logVarFilter', label, {e, c, b, p, o, q, m, T}, ...
                     {refLogVar(e, c, b, p, o, q, m, T, false, [])}};
  cases(end+1, :) = {'logVarFilterShift', label, {e, c, b, p, o, q, m, T, x}, ...
                     {refLogVar(e, c, b, p, o, q, m, T, true, x)}};
end
for g = [1 1 1 1 30; 2 0 1 2 30; 0 2 2 2 30; 1 1 0 3 3]'
  [p, o, q, m, T] = deal(g(1), g(2), g(3), g(4), g(5));
  a = pos(30); bs = pos(30); b = 0.8;
  c = [0.1; 0.2 * pos(p); 0.2 * pos(o); 0.4 * pos(q) / max(q, 1)];
  label = sprintf('p=%d o=%d q=%d m=%d T=%d', g);
  cases(end+1, :) = {'twoSeriesVarFilter', label, {a, bs, c, b, p, o, q, m, T}, ...
                     {refTwoSeries(a, bs, c, b, p, o, q, m, T)}};
  for dv = [2 2; 1.5 0.8; 1 1]'
    cases(end+1, :) = {'powerVarFilter', sprintf('%s d=%g v=%g', label, dv), ...
                       {a, bs, c, dv(1), dv(2), [], p, o, q, m, T, b}, ...
                       {refPower(a, bs, c, dv(1), dv(2), b, p, o, q, m, T)}};
  end
end
for g = [1 1 1 30; 2 1 2 30; 1 2 2 30; 0 0 1 10; 3 0 3 20]'
  [p, q, m, T] = deal(g(1), g(2), g(3), g(4));
  beta = 0.4 * pos(q) / max(q, 1); e = sym(30); h = pos(30); b = -1.3;
  [w, a, d] = refDeriv(beta, p, q, e, h, m, T, b);
  cases(end+1, :) = {'condVarFilterDeriv', sprintf('p=%d q=%d m=%d T=%d', g), ...
                     {beta, p, q, e, h, m, T, b}, {w, a, d}};
end
for g = [1 1 1 1 40; 2 1 2 2 40; 0 0 0 0 20; 1 2 1 2 2]'
  [r, p, q, m, T] = deal(g(1), g(2), g(3), g(4), g(5));
  y = 0.3 * sym(40); theta = 0.3 * sym(r); alpha = 0.2 * pos(p) / max(p, 1);
  beta = 0.5 * pos(q) / max(q, 1); b = -0.6;
  [u, h, S] = refPremium(y, b, theta, 0.05, 0.1, alpha, beta, m, r, p, q, T);
  label = sprintf('r=%d p=%d q=%d m=%d T=%d', g);
  args = {y, [], b, theta, 0.05, 0.1, alpha, beta, m, r, p, q, T};
  cases(end+1, :) = {'premiumVarFilter', label, args, {u, h, S}};
  cases(end+1, :) = {'premiumVarFilter', [label ', residuals only'], args, {u}};
end
for g = [2 1 1 20 3; 3 2 2 25 3; 1 1 1 15 2; 2 0 0 10 2]'
  [K, L, m, M, N] = deal(g(1), g(2), g(3), g(4), g(5));
  x = reshape(sym(M * N), M, N); c = 0.1 * pos(K); s0 = pos(K);
  A = 0.2 * sym(L * K * K) / K; B = 0.3 * sym(L * K * K) / (K * max(L, 1));
  cases(end+1, :) = {'vectorVarFilter', sprintf('K=%d L=%d m=%d M=%d N=%d', g), ...
                     {x, c, A, B, m, K, [], L, [], s0}, {refVector(x, c, A, B, m, K, L, s0)}};
end
for g = [1 30 30; 3 30 25; 0 30 30; 4 30 4; 2 12 12]'
  [q, n, T] = deal(g(1), g(2), g(3));
  y = sym(n); theta = 0.4 * sym(q) / max(q, 1);
  if n == 12, y = reshape(y, 3, 4); end
  label = sprintf('q=%d T=%d, %dx%d', q, T, rows(y), columns(y));
  [e, S] = refShock(y, theta, q, T);
  [ef, Sf] = filterShock(y, theta, q, T);
  cases(end+1, :) = {'shockFilter', [label ', loop'], {y, theta, q, T}, {e, S}};
  cases(end+1, :) = {'shockFilter', [label ', filter'], {y, theta, q, T}, {ef, Sf}};
  cases(end+1, :) = {'shockFilter', [label ', one output'], {y, theta, q, T}, {e}};
end
for g = [1 20 1; 2 20 3; 3 15 2; 0 10 2; 6 5 2]'
  [p, M, N] = deal(g(1), g(2), g(3));
  x = reshape(sym(M * N), M, N); phi = 0.6 * sym(p * N) / max(p, 1);
  label = sprintf('p=%d %dx%d', p, M, N);
  cases(end+1, :) = {'lagFilter', [label ', loop'], {x, phi, p, 'ignored'}, {refLag(x, phi, p)}};
  cases(end+1, :) = {'lagFilter', [label ', filter'], {x, phi, p, []}, {filterLag(x, phi, p)}};
end
for n = [0 1 2 5]
  A = reshape(sym(n * n), n, n);
  cases(end+1, :) = {'lowerTriStack', sprintf('%dx%d', n, n), {A}, {A(tril(true(n)))}};
end
for L = [0 1 2 3 4 10 14 15]
  v = sym(L); n = fix((fix(sqrt(8 * L + 1)) + 1) / 2) - 1; A = zeros(n);
  A(tril(true(n))) = v(1:n * (n + 1) / 2);
  cases(end+1, :) = {'lowerTriUnstack', sprintf('%d elements', L), {v}, {A}};
end

for k = 1:rows(cases)
  [module, label, args, want] = cases{k, :};
  what = [module ' (' label ')'];
  try
    got = callModule(module, args, numel(want));
  catch
    check(false, [what ': ' lasterr]);
    continue;
  end
  for i = 1:numel(want)
    checkClose(got{i}, want{i}, sprintf('%s output %d', what, i));
  end
end

% Count checks: module, inputs passed, outputs requested, message of the refusal.
% The inputs are a valid call's, cut short or padded with zeros.
valid.condVarFilter = {(1:5)', [0.25; 0.5; 0.25], 2, 1, 1, 1, 4};
valid.condVarFilterDeriv = {0.5, 1, 1, [1; 2; 3], [4; 5; 6], 1, 3, 2};
valid.logVarFilter = {[2; 0], [0; 0.5], 2, 1, 0, 0, 1, 2};
valid.logVarFilterShift = {[2; 0], [0; 0.5], 2, 1, 0, 0, 1, 2, [0; 0]};
valid.twoSeriesVarFilter = {[1; 2; 3], [4; 5; 6], [1; 0.5; 0.25; 0.5], 2, 1, 1, 1, 1, 3};
valid.powerVarFilter = {3, 4, [0; 1; 1; 0], 2, 2, 0, 1, 1, 1, 1, 2, 7};
valid.premiumVarFilter = {[1; 2; 3], 0, 1, 0.5, 0.1, 0.2, 0.3, 0.4, 1, 1, 1, 1, 3};
valid.vectorVarFilter = {ones(4, 1), 1, 0.5, 0.25, 1, 1, 0, 1, 0, 2};
valid.shockFilter = {[1; 2; 3], 0.5, 1, 3};
valid.lagFilter = {[1; 1; 1; 1], 0.5, 1, 0};
valid.lowerTriStack = {magic(3)};
valid.lowerTriUnstack = {(1:6)'};
counts = {
  'condVarFilter', 6, 1, 'Seven inputs required.'
  'condVarFilter', 8, 1, 'Seven inputs required.'
  'condVarFilter', 6, 2, 'Seven inputs required.'
  'condVarFilter', 7, 0, 'One output required.'
  'condVarFilter', 7, 2, 'One output required.'
  'condVarFilterDeriv', 7, 3, 'Eight inputs required.'
  'condVarFilterDeriv', 9, 3, 'Eight inputs required.'
  'condVarFilterDeriv', 8, 1, 'Three outputs required.'
  'condVarFilterDeriv', 8, 2, 'Three outputs required.'
  'logVarFilter', 7, 1, 'Eight inputs required.'
  'logVarFilter', 8, 2, 'One output required.'
  'logVarFilterShift', 8, 1, 'Nine inputs required.'
  'logVarFilterShift', 9, 2, 'One output required.'
  'twoSeriesVarFilter', 8, 1, 'Nine inputs required.'
  'twoSeriesVarFilter', 9, 0, 'One output required.'
  'powerVarFilter', 11, 1, 'At least twelve inputs required.'
  'powerVarFilter', 0, 1, 'At least twelve inputs required.'
  'premiumVarFilter', 12, 1, 'Thirteen inputs required.'
  'premiumVarFilter', 14, 1, 'Thirteen inputs required.'
  'premiumVarFilter', 13, 0, 'One, Two, or Three outputs required.'
  'premiumVarFilter', 13, 4, 'One, Two, or Three outputs required.'
  'vectorVarFilter', 9, 1, 'Ten inputs required.'
  'vectorVarFilter', 11, 1, 'Ten inputs required.'
  'vectorVarFilter', 10, 2, 'One output required.'
  'shockFilter', 3, 1, 'Four inputs required.'
  'shockFilter', 5, 1, 'Four inputs required.'
  'shockFilter', 4, 0, 'One or Two outputs required.'
  'shockFilter', 4, 3, 'One or Two outputs required.'
  'lagFilter', 3, 1, 'Four inputs required.'
  'lagFilter', 4, 2, 'One output required.'
  'lagFilter', 4, 0, 'One output required.'
  'lowerTriStack', 2, 1, 'One inputs required.'
  'lowerTriStack', 1, 0, 'One output required.'
  'lowerTriStack', 1, 2, 'One output required.'
  'lowerTriUnstack', 2, 1, 'One inputs required.'
  'lowerTriUnstack', 1, 2, 'One output required.'
};
for k = 1:rows(counts)
  [module, nin, nout, message] = counts{k, :};
  args = valid.(module);
  args = [args(1:min(nin, end)), num2cell(zeros(1, nin - numel(args)))];
  what = sprintf('%s with %d inputs and %d outputs', module, nin, nout);
  lasterr('');
  try
    callModule(module, args, nout);
    check(false, [what ': no error, expected "' message '"']);
  catch
    check(any(strcmp(lasterr, {message, [module ': ' message]})), ...
          sprintf('%s: error "%s", expected "%s"', what, lasterr, message));
  end
end

% Refusals of sizes past 2^31 and 2^32 elements, each naming its numbers, from arrays
% that cost Octave nothing: empty matrices with a dimension past the 32-bit range,
% sparse matrices of 2^32 and more elements, blocks far larger than the array given.
% (A full matrix of that size cannot be made here without writing it: Octave's zeros
% writes every element, so the recursions on such arrays run in the native and Windows
% tests, on host matrices whose pages stay untouched.)
K = 46342;
sizes = {
  'vectorVarFilter', {zeros(2^31, 0), 1, 1, 1, 0, 0, 0, 0, 0, 1}, ...
  'The row count of x (2147483648) exceeds the 32-bit integer range.'
  'lagFilter', {zeros(0, 2^31), 1, 1, 0}, 'The column count of x (2147483648) exceeds the 32-bit integer range.'
  'lowerTriStack', {sparse(65536, 65536)}, ...
  'The input matrix must be a full double matrix: the copy reads 4294967296 elements of it, and it is sparse.'
  'lowerTriUnstack', {sparse(2^33, 1)}, ...
  'The input column must be a full double matrix: the copy reads 8589869056 elements of it, and it is sparse.'
  'vectorVarFilter', {zeros(3, K), zeros(K, 1), 1, 1, 2, K, 0, 2, 0, zeros(K, 1)}, ...
  'A holds 1 element, fewer than the 4295161928 that the recursion reads.'
  'condVarFilter', {int32([1; 2; 3]), [0; 1], 1, 1, 0, 1, 3}, ...
  'e must be a full double matrix: the recursion reads 2 elements of it as doubles.'
};
for k = 1:rows(sizes)
  [module, args, message] = sizes{k, :};
  what = sprintf('%s refusing "%s"', module, message);
  lasterr('');
  try
    callModule(module, args, 1);
    check(false, [what ': no error']);
  catch
    check(any(strcmp(lasterr, {message, [module ': ' message]})), sprintf('%s: error "%s"', what, lasterr));
  end
end

% The valid calls themselves run, and powerVarFilter, which checks no output count,
% runs with none requested and with extra inputs.
for k = 1:numel(modules)
  try
    callModule(modules{k}, valid.(modules{k}), 1 + 2 * strcmp(modules{k}, 'condVarFilterDeriv'));
  catch
    check(false, [modules{k} ' (valid call): ' lasterr]);
  end
end
try
  callModule('powerVarFilter', valid.powerVarFilter, 0);
  s = powerVarFilter(valid.powerVarFilter{:}, 'extra');
  check(isequal(s, [7; 5]), 'powerVarFilter with thirteen inputs: wrong result');
catch
  check(false, ['powerVarFilter without outputs or with thirteen inputs: ' lasterr]);
end

checked = rows(cases) + rows(counts) + rows(sizes);
if isempty(failures)
  printf('kernel modules in Octave: %d calls as expected\n', checked);
else
  printf('FAILED: %s\n', failures{:});
  printf('kernel modules in Octave: %d of the checks failed\n', numel(failures));
  exit(1);
end
