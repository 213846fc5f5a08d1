#pragma once

// A forked query child is a copy of the tool: its memory holds the password and the session id, its
// environment the variables named by --password-env and --api-key-env. Sealing it, before jq reads
// anything: no core dump (core size 0, and not dumpable, which also keeps debuggers of the same user
// out), and no environment (each variable's text wiped where the system placed it, then the list
// emptied), so that `env` and `$ENV` give {} and /proc/PID/environ shows nothing.
void sealQueryChild();
