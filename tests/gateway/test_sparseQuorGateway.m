% sparseQuorGateway in Octave: refusals, sizes, how H reaches the solver, and solves
% of models with a known stable solution (B from Q, roots against eig of the
% companion matrix). Argument: the folder of sparseQuorGateway.mex.
1;

function message = refusalOf(nout, in)
  message = "";
  try
    if nout == 0
      sparseQuorGateway(in{:});
    else
      out = cell(1, nout);
      [out{:}] = sparseQuorGateway(in{:});
    end
  catch err
    message = err.message;
  end
end

% Eight valid inputs for a 3 x 3 H (nzmax 7, spsize 9), input k replaced by v.
function in = validWith(k, v)
  in = {zeros(3), 1, 100, 1, 3, 3, 0, 0};
  if k >= 0
    in{k + 1} = v;
  end
end

function in = sized(hcols, hrows, rowsInQ, h)
  in = {h, 1, 100, 1, hcols, hrows, 0, rowsInQ};
end

% H = [-N*B, N - M*B, M] with its companion matrix, whose eigenvalues are the model's roots.
function [H, C] = oneLeadModel(B, M, N)
  H = [-N*B, N - M*B, M];
  n = rows(B);
  C = [zeros(n), eye(n); M \ (N*B), -M \ (N - M*B)];
end

% True when the columns a and b hold the same complex numbers within tol.
function ok = sameRoots(a, b, tol)
  ok = numel(a) == numel(b);
  for w = b(:).'
    if ~ok
      return;
    end
    [d, at] = min(abs(a - w));
    ok = d <= tol * max(1, abs(w));
    a(at) = [];
  end
end

addpath(fileparts(mfilename("fullpath")));  % startChecks, check, reportChecks
startChecks();
prefix = "sparseQuorGateway: ";

% ---- refusals ----
inCount = "Two to Eight inputs required to sparseQuorGateway.";
outCount = "One to Nine outputs required from sparceQuorGateway.";
refusals = {
  "one input",              1, {zeros(3)},                       inCount;
  "nine inputs",            1, [validWith(-1, 0), {0}],          inCount;
  "no output",              0, validWith(-1, 0),                 outCount;
  "ten outputs",           10, validWith(-1, 0),                 outCount;
  "both counts wrong",      0, {zeros(3)},                       inCount;
  "logical H'",             1, validWith(0, true(3)),            "Input fullmatin must be a double or sparse matrix.";
  "leads empty",            1, validWith(1, []),                 "Input leads must be a scalar.";
  "capacity int32",         1, validWith(2, int32(100)),         "Input maxNumberOfHElements must be a scalar.";
  "discreteTime complex",   1, validWith(3, 1i),                 "Input discreteTime must be a scalar.";
  "hcols 1 x 2",            1, validWith(4, [3 3]),              "Input hcols must be a scalar.";
  "hrows complex",          1, validWith(5, complex(3, 0)),      "Input hrows must be a scalar.";
  "aux 1 x 2",              1, validWith(6, [0 0]),              "Input auxillaryInitialCondidions must be scalar.";
  "rowsInQ complex",        1, validWith(7, 1i),                 "Input rowInQ must be scalar.";
  "bad input, few inputs",  1, {zeros(3), 1, 100, [1 1]},        "Input discreteTime must be a scalar.";
  "seven inputs",           9, validWith(-1, 0)(1:7),            "Eight inputs required to sparseQuorGateway, 7 given.";
  "hcols 1e10",             1, sized(1e10, 3, 0, 0),             "Input hcols is 10000000000, not a 32-bit integer.";
  "hrows -3e9",             1, sized(3, -3e9, 0, 0),             "Input hrows is -3000000000, not a 32-bit integer.";
  "hrows 0",                1, sized(3, 0, 0, zeros(3, 0)),      "Input hrows is 0; hrows and hcols must be positive.";
  "product beyond int",     1, sized(65536, 32768, 0, 0),        "Input hrows times hcols is 2147483648 (32768*65536), more than 2147483647.";
  "hrows above 100000",     1, sized(1, 100001, 0, 0),           "Input hrows is 100001, more than 100000.";
  "H' not hcols x hrows",   1, sized(3, 2, 0, zeros(2, 3)),      "Input fullmatin is 2 by 3, not hcols by hrows (3 by 2).";
  "sparse H' beyond nzmax", 1, sized(3, 3, 0, sparse(ones(3))),  "Input fullmatin has 9 stored elements, more than nzmax = 7 (0.7*hrows*hcols).";
  "rowsInQ above spsize",   1, sized(3, 3, 10, zeros(3)),        "Input rowInQ is 10, outside 0 .. spsize = 9.";
  "rowsInQ negative",       1, sized(3, 3, -1, zeros(3)),        "Input rowInQ is -1, outside 0 .. spsize = 9.";
  "solved Q beyond spsize", 1, {sparse(150000, 2), 50001, 1e7, 1, 150000, 2, 0, 0}, ...
    "Input leads times hrows is 100002, the rows of a solved Q, more than spsize = 100000, the columns of output 0.";
  "sparse logical H'",      1, validWith(0, sparse(eye(3) > 0)),  "prhs[0] is not a full or sparse matrix.";
};
for k = 1:rows(refusals)
  got = refusalOf(refusals{k, 2}, refusals{k, 3});
  check(strcmp(got, [prefix refusals{k, 4}]), sprintf("refusal %s: got '%s'", refusals{k, 1}, got));
end
check(isempty(refusalOf(1, validWith(2, sparse(100)))), "a 1 x 1 sparse passes a scalar test");

% ---- results beyond the capped outputs (hcols above 100000: Q' and newH' 100000 x 100000) ----
% Each equation is recorded in Q and shifted a block right about 75000 times: Q's row
% starts once were written past the solver's buffer, and Octave aborted.
beyond = {
  "Q of 149998 rows", sparse(1:2, 1:2, [1 1], 150000, 2), ...
    "Q has 149998 rows, more than spsize = 100000, the columns of output 0.";
  "transformed H beyond newH'", sparse(100001, 1, 1, 100001, 1), ...
    "The transformed H reaches column 100001, beyond spsize = 100000, the rows of output 2.";
};
for k = 1:rows(beyond)
  h = beyond{k, 2};
  got = refusalOf(9, {h, 1, 1e7, 1, rows(h), columns(h), 0, 0});
  check(strcmp(got, [prefix beyond{k, 3}]), sprintf("%s: got '%s'", beyond{k, 1}, got));
end

% ---- scalars and sizes (leads 0 fails a precondition: counts come back as passed) ----
[~, ~, ~, mx, aux, rq, ~, rc] = sparseQuorGateway(zeros(3), 0, 5.9, 1, 3, 3, -2.9, 2.9);
check(rc == 2001 && mx == 5 && aux == -2 && rq == 2, "scalars truncate toward zero");
sizes = [3 3 7 9; 1 1 1 1; 5 1 5 5; 2 3 5 6; 1 100001 70001 100000];  % hrows hcols nzmax spsize
for k = 1:rows(sizes)
  hr = sizes(k, 1); hc = sizes(k, 2);
  [q, roots, newh, mx, ~, ~, ~, rc, h] = sparseQuorGateway(sparse(hc, hr), 0, 1e9, 1, hc, hr, 0, 0);
  check(rc == 2001 && mx == sizes(k, 3), sprintf("nzmax of %d x %d: %d", hr, hc, mx));
  check(isequal(size(q), [1 1] * sizes(k, 4)) && isequal(size(newh), [1 1] * sizes(k, 4)),
        sprintf("spsize of %d x %d", hr, hc));
  check(isequal(size(h), [hc hr]) && isequal(size(roots), [1 hc]), sprintf("H' and roots of %d x %d", hr, hc));
  check(nnz(q) == 0 && nnz(newh) == 0, sprintf("Q and newH empty after a failed precondition, %d x %d", hr, hc));
end

% ---- dense compression: the H the solver is handed ----
lastwarn("");
[~, ~, ~, ~, ~, ~, ~, rc, h] = sparseQuorGateway([1 3; 2 4], 0, 100, 1, 2, 2, 0, 0);
check(strcmp(lastwarn(), "Truncating output, more than 50%% of input is non-zero data."), "truncation warning");
check(rc == 2001 && isequal(full(h), [1 3; 2 0]), "a full dense input keeps its first nzmax elements");
lastwarn("");
[~, ~, ~, ~, ~, ~, ~, ~, h] = sparseQuorGateway(complex([0 NaN; 0 0], [2 0; 0 0]), 0, 100, 1, 2, 2, 0, 0);
check(isempty(lastwarn()) && isreal(h) && nnz(h) == 2 && h(1, 1) == 0 && isnan(h(1, 2)),
      "0 + 2i is handed over as 0, and NaN as NaN");

% ---- solves of models with a known stable solution ----
models = {};
models{end + 1} = {"discrete", 1, ...
  blkdiag([0.5 0.3; -0.2 0.4], [0.6 0.1; 0 -0.3], [0.2 0; 0.1 0.7]), ...
  blkdiag([1 0.5; 0.2 1], eye(2), [1 0; 0.3 1]), ...
  blkdiag([-2 0.3; 0.1 -3], [-2 -1.5; 1.5 -2], [-4 0.2; 0 -2.5])};
models{end + 1} = {"continuous", 0, ...
  blkdiag([-0.5 0.2; 0 -0.8], [-0.3 0; 0.2 -0.6], [-1 0.4; -0.4 -1]), ...
  blkdiag([1 0.3; 0 1], eye(2), [1 0.1; 0.2 1]), ...
  blkdiag([-1.5 0.2; 0.1 -2], [-1 0; 0 -3], [-2 1; -1 -2])};
for k = 1:numel(models)
  [name, discrete, B, M, N] = models{k}{:};
  [H, C] = oneLeadModel(B, M, N);
  n = rows(B);
  for sparseInput = [false true]
    what = sprintf("%s model, %s input", name, {"dense", "sparse"}{sparseInput + 1});
    if sparseInput, in = sparse(H'); else, in = H'; end
    kept = in;
    [qt, roots, newht, mx, aux, rq, ess, rc, ht] = sparseQuorGateway(in, 1, 1e6, discrete, 3*n, n, 0, 0);
    check(rc == 0 && rq == n, sprintf("%s: returnCode %d, rowsInQ %d", what, rc, rq));
    if rc ~= 0
      continue;
    end
    check(isequal(in, kept), [what ": input unchanged"]);
    Q = full(qt(1:2*n, 1:rq))';
    Bq = -Q(:, n+1:2*n) \ Q(:, 1:n);
    check(max(abs(Bq(:) - B(:))) < 1e-8, [what ": B from Q"]);
    check(nnz(qt(:, rq+1:end)) == 0 && nnz(qt(2*n+1:end, :)) == 0, [what ": Q' only in its first rows and columns"]);
    r = roots(1:ess).';
    lambda = eig(C);
    if discrete
      % Arnoldi iteration: the large roots are the model's large roots.
      check(sameRoots(r(abs(r) > 1 + 1e-8), lambda(abs(lambda) > 1), 1e-8), [what ": large roots"]);
    else
      check(sameRoots(r, lambda, 1e-8), [what ": roots"]);
    end
    check(all(roots(ess+1:end) == 0), [what ": slots past the roots stay 0"]);
    check(isequal(size(ht), [3*n n]), [what ": final H' is hcols x hrows"]);
  end
end

reportChecks("sparseQuorGateway in Octave");
