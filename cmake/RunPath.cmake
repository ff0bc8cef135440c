# Run paths of everything the build links: the file's own folder, the
# build's bin folder (for test programs, and copies tests place elsewhere),
# and a last entry that names no folder: room for the run path tqv-setup
# writes into the copies it installs (platform/process/run_path.h). It ends
# with "/", so that no other string of the file can share its bytes.
#
# Set-up's text finds the machine's system folder from the file's own folder
# up, one entry per level ("$ORIGIN/../WINDOWS/SYSTEM32", 13 entries: 558
# characters), and for a file beyond those levels one entry more, the way
# from its folder to the system folder, which may be as long as the system
# lets a path be (PATH_MAX, 4096). The room holds both: 4,668 characters.
string(REPEAT "/." 2320 TQV_RUN_PATH_ROOM)
set(CMAKE_BUILD_RPATH "$ORIGIN" "${CMAKE_BINARY_DIR}/bin" "$ORIGIN/.installed-run-path${TQV_RUN_PATH_ROOM}/")
