#pragma once
// The upload driver (upload_driver.cpp): the unit's remote list, compared
// with the local one, and the upload of every recording the project lacks
// whose kind the information handling code lets through, with its list
// lines.
#include "movan/unit/line.h"

// Nothing to do (1) when the line is not connected.
int MVUnit_UploadDriver(MVLine& line);
// Whether the remote kind is handled at the information handling code.
bool MVUnit_KindHandled(short kind, int code);
// The list class of a remote kind at the code (0: no list line).
int MVUnit_ListClass(short kind, int code);
