#pragma once
// What a view shows of a channel where it holds more sample positions than
// the places it draws them at (a row's pixel columns, a printed page's
// points). The positions are taken in consecutive stretches, one for each
// place, and of each stretch the lowest and the highest value and the
// values it starts and ends with: no sample between two places is lost to
// the eye (a burst within one stretch shows both its sides, a steady sine
// its whole height, a digital channel that changes within one stretch the
// change). The values are those ZXanaGetRaw and ZXdigGetRaw give with step
// 1 (the channel's dc added; 0 in the pads); every position is read.

struct ZXcolumn {
  int low = 0, high = 0;    // the lowest and the highest value
  int first = 0, last = 0;  // the values at the stretch's first and last position
  bool highFirst = false;   // the highest comes before the lowest
};

// The stretches from position `first`: stretch k ends before position
// ends[k] (ends ascending, ends[0] above first, each above the one before);
// out[k] for each stretch that holds a position of the set's time axis
// (delivered counts them; a view reaching past the axis's end gets fewer).
// 0; 2 for a set or channel that is not there; 1 when a block without data
// is met.
int ZXanaGetColumns(int setNumber, int channel, int first, const int* ends, int count, int& delivered,
                    ZXcolumn* out);
int ZXdigGetColumns(int setNumber, int channel, int first, const int* ends, int count, int& delivered,
                    ZXcolumn* out);
