// Distmill: converts one disturbance recording as "KLF_CONV.INI" tells.
#include "distmill/distmill.h"
#include "platform/machine/machine.h"
#include "platform/process/usage.h"

namespace {
// The help text a person gets in place of a run. The help test looks for each of its key phrases:
// KLF_CONV.INI, KLF_ERR.LOG, every INPUT_ and OUTPUT_ key, the three format numbers, "Equal
// types", "1991 form", Bundlex.ini, "Exit code 0" and "Can't convert input file". Rewording any of
// them fails that test, so change the text and the test together.
constexpr char kUsage[] =
    "usage: Distmill\n"
    "Converts one disturbance recording as the job file KLF_CONV.INI in the\n"
    "current folder tells, and writes what went wrong to KLF_ERR.LOG there.\n"
    "It takes nothing from its command line.\n"
    "\n"
    "The job file: one key on a line, found anywhere in it (the line is read\n"
    "in capitals), its value after the first \"=\":\n"
    "  INPUT_FILE=   the recording's file name     OUTPUT_FILE=  the name to write\n"
    "  INPUT_PATH=   its folder                    OUTPUT_PATH=  the folder to write to\n"
    "  INPUT_TYPE=   its format number             OUTPUT_TYPE=  the format to write\n"
    "Format numbers: 0 binary recorder files (R*.nnn), 1 native files (.ZTH\n"
    "header, .ZTX samples), 2 COMTRADE (.CFG, .DAT, .HDR). Equal types, or\n"
    "none given, convert nothing. COMTRADE is written in the 1991 form (two\n"
    "fields on line 1, dates month/day/year) with ASCII data.\n"
    "COMTRADE with BINARY data is read through Bundlex, which must lie in the\n"
    "current folder beside KLF_CONV.INI (conversions started in one folder\n"
    "take turns on its job file Bundlex.ini).\n"
    "\n"
    "Exit code 0: converted, or nothing to convert; 1: the run failed (the\n"
    "reason in KLF_ERR.LOG); 2: the folder is not in a machine.\n"
    "\"Can't convert input file\" and the input's path, \": \" and why: the input\n"
    "could not be read (the line and field of the .CFG, the data line, \"the\n"
    ".DAT is a pipe, not a file\", a revision or data type not read, no Bundlex\n"
    "for BINARY data) or the output could not be written (\"cannot write\"\n"
    "and the system's words, or the writer's own reason). Nothing is made up:\n"
    "a COMTRADE recording without its .DAT, or with an empty or short one, and\n"
    "a conversion whose writer would fill positions no sample covers, fail.\n"
    "A recording converted with a channel its output holds otherwise (a unit\n"
    "the native format has not, a step widened for values beyond 16 bits)\n"
    "gets a line in KLF_ERR.LOG for each such channel, and so does what the\n"
    "reading found beside the samples (samples marked as missing, read as the\n"
    "sample before; time stamps that disagree with the rates, which place the\n"
    "samples); its exit code is 0.\n";
}  // namespace

// argv is only looked at for a help request; every other argument is ignored, and the job comes
// from KLF_CONV.INI alone.
int main(int argc, char** argv) {
  // Help is answered first and ends the run with 0. The test checks that it writes no KLF_ERR.LOG.
  if (tqv::process::AnswerHelpRequest(argc, argv, kUsage)) return 0;
  // Its job's paths are the machine's: a folder that is not a machine ends
  // here, before the job file is read or the error log written.
  tqv::machine::Root();
  // DistmillMain's result is the process's exit code. The tests expect 0 when the recording was
  // converted or there was nothing to convert, and 1 when the conversion failed.
  return DistmillMain();
}
