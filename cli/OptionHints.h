// Messages for a mistyped command line: the nearest valid option for an
// unknown one ("--qualty: did you mean --quality?"), in the order the
// arguments were typed. Plain text in, plain text out, so that both batch
// tools' command-line readers can use it.
#pragma once

#include <string>
#include <vector>

// The valid option closest to `typed` (its "=VALUE" ignored): one that
// `typed` begins, when only one does, else the nearest by edits (a letter
// added, dropped, changed, or two swapped) if it is close enough to be a
// slip. Empty when nothing is close.
std::string nearestOption(const std::string& typed, const std::vector<std::string>& valid);

// One message per unexpected argument, in the order given: "--qualty: did
// you mean --quality?", "--zzz: unknown option" or "'word': unexpected
// argument". A word right after an unknown option is taken as its value and
// not named again.
std::vector<std::string> unexpectedArgumentMessages(const std::vector<std::string>& arguments,
                                                    const std::vector<std::string>& valid);

