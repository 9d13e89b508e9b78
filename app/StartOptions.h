// The modeler's command line: --help and --version print and end the
// program before any window opens; every other argument is ignored, as it
// always was.
#pragma once

// -1 when the modeler should start; otherwise the exit status after
// --help (-h) or --version was answered on standard output.
int answerStartOptions(int argc, char** argv);
