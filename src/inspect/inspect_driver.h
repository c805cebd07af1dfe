// One inspection: the command line, the command it names and the exit
// status.
#pragma once

// Runs the inspector on `argc`/`argv` as main has them and returns the exit
// status: 0 when the command did its work and found nothing wrong, 1
// otherwise. Failures print their message and end the process with status 1.
int RunInspector(int argc, char** argv);
