# (sub-builds linux32, win32, win64 of this tree: filled in with the host layer work)
