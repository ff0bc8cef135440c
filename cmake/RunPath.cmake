# Run paths of everything the build links: the file's own folder, the
# build's bin folder (for test programs, and copies tests place elsewhere),
# and a last entry that names no folder: room for the run path tqv-setup
# writes into the copies it installs (platform/process/run_path.h). It ends
# with "/", so that no other string of the file can share its bytes.
#
# Set-up's text (tools/tqv-setup/installed_run_path.h): the way from the
# file's folder to the machine's system folder through the file's own route
# below drive C: (up, down that route, up again and down to WINDOWS/SYSTEM32:
# about three times the route's length, under 2,000 characters for a route
# of 600), and the folders of the system's run-time libraries (a few
# hundred characters at most). The room holds them: 5,208 characters.
string(REPEAT "/." 2590 TQV_RUN_PATH_ROOM)
set(CMAKE_BUILD_RPATH "$ORIGIN" "${CMAKE_BINARY_DIR}/bin" "$ORIGIN/.installed-run-path${TQV_RUN_PATH_ROOM}/")
