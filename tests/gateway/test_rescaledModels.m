% Models in other units through sparseQuorGateway: the variables (their columns in
% every block) and the equations of a model with a known B rescaled, in discrete time
% (where the solver tries Arnoldi iteration first) and in continuous time (the Schur
% form). Every solve must come back with code 0, the known B once taken back to the
% base units (B = D Bq D^-1), the roots of the base model, and the final H (the ninth
% output) as it was passed. Argument: the folder of sparseQuorGateway.mex.
1;

% H = [-N*B, N - B, I] (one lag, one lead) for B and N with distinct diagonals (from b
% to b + 0.5 and from -2 to -5) and couplings in a tenth of their entries: the gateway
% takes H at most 70% full and gives the solver no more room than that, which the
% product of the annihilator with H must fit.
function [H, B] = baseModel(n, b, spread)
  sprinkled = @(s) s * (2 * rand(n) - 1) .* (rand(n) < 0.1);
  B = diag(b + 0.5 * (0:n - 1) / n) + sprinkled(spread);
  N = -diag(2 + 3 * (0:n - 1) / n) + sprinkled(0.3);
  H = [-N*B, N - B, eye(n)];
end

% The roots of the model H: the eigenvalues of its companion matrix.
function r = companionRoots(H, n)
  lead = H(:, 2*n + 1:3*n);
  r = eig([zeros(n), eye(n); -(lead \ H(:, 1:n)), -(lead \ H(:, n + 1:2*n))]);
end

addpath(fileparts(mfilename("fullpath")));  % startChecks, check, reportChecks
startChecks();
rand("state", 17);

% name, 10^(+-e) of the variables, of the equations, common factor of every equation
families = {
  "variables 10^+-1.5", 1.5, 0, 1;
  "variables 10^+-2", 2, 0, 1;
  "variables 10^+-3", 3, 0, 1;
  "equations 10^+-3", 0, 3, 1;
  "equations 10^+-6", 0, 6, 1;
  "variables 10^+-3, equations 10^+-6", 3, 6, 1;
  "every equation x 1e-6", 0, 0, 1e-6;
  "every equation x 1e-8", 0, 0, 1e-8;
  "every equation x 1e-9", 0, 0, 1e-9;
};
% discreteTime, B's diagonal from b (its roots inside the unit circle, or left of the
% imaginary axis), the size of its couplings, hrows
bases = {1, 0.1, 0.3, 20; 1, 0.1, 0.3, 60; 0, -0.9, 0.3, 20; 0, -0.9, 0.3, 60};

% Tolerances as in the solver's own tests of these families: B within 1e-9 (measured
% here at most 4.6e-14; the old solver missed by 2.3e-7 to 7e-2 or stopped with code 2000
% in 27 of the 36 solves), roots within 1e-8 of the companion matrix's (the Arnoldi
% path's Ritz values converge to ARPACK's tolerance of 1e-10 in the residual; measured
% here at most 9.5e-10).
for k = 1:rows(bases)
  [discreteTime, b, spread, n] = bases{k, :};
  [H0, B] = baseModel(n, b, spread);
  allRoots = companionRoots(H0, n);
  for f = 1:rows(families)
    [what, varExp, rowExp, everyRow] = families{f, :};
    i = (1:n)';
    rowScale = everyRow * 10 .^ ((2 * mod(i - 1, 2) - 1) * rowExp);
    varScale = 10 .^ ((2 * mod(floor((i - 1) / 2), 2) - 1) * varExp);
    H = diag(rowScale) * H0 * diag(repmat(varScale, 3, 1));
    label = sprintf("%s, hrows %d, discreteTime %d", what, n, discreteTime);

    [qt, roots, newht, mark, aux, rowsInQ, ess, code, finalHt] = ...
        sparseQuorGateway(sparse(H'), 1, 1e7, discreteTime, 3 * n, n, 0, 0);
    check(code == 0, sprintf("%s: returnCode %d", label, code));
    check(rowsInQ == n, sprintf("%s: rowsInQ %d", label, rowsInQ));
    check(isequal(full(finalHt)', H), sprintf("%s: final H differs from H", label));
    if code ~= 0 || rowsInQ ~= n
      continue;
    end
    Q = full(qt(1:2 * n, 1:rowsInQ))';
    Bq = -Q(:, n + 1:end) \ Q(:, 1:n);
    Bb = diag(varScale) * Bq / diag(varScale);  % back in the base units
    err = max(abs(Bb(:) - B(:))) / max(1, max(abs(B(:))));
    check(err < 1e-9, sprintf("%s: B off by %.2g", label, err));
    % the roots returned (the Arnoldi path's hrows + 1 Ritz values, or every root of
    % the Schur form) are roots of the base model
    count = n + 1;
    if discreteTime == 0
      check(ess == 2 * n, sprintf("%s: %d roots", label, ess));
      count = ess;
    end
    worst = 0;
    for r = roots(1:count)
      worst = max(worst, min(abs(allRoots - r)) / max(1, abs(r)));
    end
    check(worst < 1e-8, sprintf("%s: a root %.2g from the base model's", label, worst));
  end
end

reportChecks("rescaled models through the gateway");
