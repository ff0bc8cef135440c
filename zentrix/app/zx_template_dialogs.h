#pragma once
// The template dialogs: listing, loading, saving and deleting templates,
// and editing the signals of a window's template (name, scale, channel,
// colour, line pattern, visibility) before applying them to the window.
// This file owns the template dialog table (built when the signal list is
// filled) and whether the colour and handle lists were filled this run.
#include <string_view>

#include "outside/dialogkit/dm.h"

long DbLoadTmplFill(int set, DM_ID list, DM_ID nameField, DM_ID displayField, DM_ID printoutField);
long DbLoadTmplLoad(int set, std::string_view fileName);
long DbSaveTmplFill(int set, DM_ID list, DM_ID nameField, DM_ID objectField);
long DbSaveTmplSave(int set, std::string_view fileName, int display, int printout);
long DbTmplSignalFill(int set, DM_ID list, int selected);
long DbTmplAttributesFill(int index, DM_ID nameField, DM_ID scaleField, DM_ID channelField, DM_ID colourList,
                          DM_ID handleList, DM_ID visibleToggle);
long DbTmplAttributesUpdate(int index, std::string_view name, std::string_view scaleText, std::string_view channelText,
                            int colourChoice, int handleChoice, int visible);
long DbTmplApply(int set);
long DbTmplSetSelected(int set, int index);
long TmplDelete(std::string_view fileName);

void ZXtmplDialogReset();
