// The menu and the about box of the bus server's main window.
#include "qrbbus/server/server_menu.h"

#include "platform/ui/controls.h"
#include "platform/ui/ui.h"
#include "qrbbus/app/qrb_texts.h"
#include "qrbbus/server/config_dialogs.h"

namespace qrbbus {

void RegisterServerResources() {
  // Registered as a factory that builds a fresh menu bar each time it is called.
  tqv::ui::RegisterMenu("PROTMENU", [] {
    HMENU bar = CreateMenu();
    HMENU configure = CreatePopupMenu();
    AppendMenuA(configure, MF_STRING, kMenuInterfaces, "&Interfaces...");
    AppendMenuA(configure, MF_STRING, kMenuTopics, "&Topics...");
    AppendMenuA(configure, MF_STRING, kMenuServerParameters, "Server &Parameters...");
    HMENU debug = CreatePopupMenu();
    // These six items must keep ids 220 to 225 in this order, because QrbServer indexes its
    // display switches by id minus kMenuShowEvents.
    AppendMenuA(debug, MF_STRING, kMenuShowEvents, "Show E&vents");
    AppendMenuA(debug, MF_STRING, kMenuShowErrors, "Show &Errors");
    AppendMenuA(debug, MF_STRING, kMenuShowSend, "Show &Send");
    AppendMenuA(debug, MF_STRING, kMenuShowReceive, "Show &Receive");
    AppendMenuA(debug, MF_STRING, kMenuDisplayStations, "Display &Stations");
    AppendMenuA(debug, MF_STRING, kMenuDisplayPoints, "Display &Points");
    HMENU help = CreatePopupMenu();
    AppendMenuA(help, MF_STRING, kMenuHelpIndex, "Help &index");
    AppendMenuA(help, MF_STRING, kMenuUsingHelp, "&Using Help");
    AppendMenuA(help, MF_STRING, kMenuAbout, "&About...");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(configure), "&Configure");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(debug), "&Debug");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(help), "&Help");
    return bar;
  });
  DialogTemplate about;
  about.caption = "About";
  about.style |= DS_MODALFRAME | DS_CENTER;
  about.cx = 200;
  about.cy = 80;
  // All sizes are dialog units in a 200 by 80 box.
  about.items.push_back(MakeDialogItem("Static", txt::kLongTitle.text, -1, 0, 10, 10, 180, 10));
  // The version line starts empty. ShowAbout fills it at WM_INITDIALOG through
  // kAboutVersionControl.
  about.items.push_back(MakeDialogItem("Static", "", kAboutVersionControl, 0, 10, 24, 180, 10));
  // The OK button is centered: 75 plus half of its width 50 gives 100, half of the box width 200.
  about.items.push_back(MakeDialogItem("Button", "OK", IDOK, BS_DEFPUSHBUTTON, 75, 56, 50, 14));
  tqv::ui::RegisterDialogTemplate(MAKEINTRESOURCEA(kAboutBox), about);
  // The configuration dialogs are registered in the same call, so one call prepares every resource
  // the main window uses.
  RegisterConfigDialogs();
}

}  // namespace qrbbus
