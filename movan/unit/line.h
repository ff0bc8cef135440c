#pragma once
// The station's line as a unit sees it. The unit set-up opens the port on
// it and the upload driver asks whether it is connected; the station loop
// owns the line and hands it to the unit (MVStn_Line in station/).
struct MVLine {
  virtual ~MVLine() = default;
  // The connected flag, or a line kind 1 given by a CONNECTION line (which
  // then also sets the flag).
  virtual int IsConnected() = 0;
  // Opens the station's port with its settings (plain: no parity, 8 data
  // bits, 1 stop bit); 0 (reported) when it cannot be opened.
  virtual int OpenPort(int plain) = 0;
};
