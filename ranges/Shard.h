// Shards: `--shard K/N` gives one process the K-th of N contiguous, nearly
// equal slices of a range, so a job array or GNU parallel splits a range
// by the task number alone.
#pragma once

#include <string>

const int kMaxShards = 100000;

// Parses "K/N" with 0 <= K < N <= kMaxShards. False, with a message naming
// the option, for anything else.
bool parseShard(const std::string& text, int& index, int& count, std::string* error);

// The indices [begin, end) of a range of `length` draws that shard `index`
// of `count` works. Slices differ in length by at most one, cover the range
// once in order, and are empty when there are more shards than draws.
void shardSlice(int length, int index, int count, int& begin, int& end);
