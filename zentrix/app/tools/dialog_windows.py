#!/usr/bin/env python3
"""Writes the three disturbance windows of zentrix_nt.bin from one block.

Run from zentrix/app after changing the block: it replaces the text between
the markers "# >>> disturbance windows" and "# <<< disturbance windows" in
zentrix_nt.bin. The windows differ only in their number and placement.
"""
import re
import sys

BLOCK = r'''
# --- Disturbance window @N@: curves of display set @N@. Rows share their
# border unit, so the window's vertical raster is half a text line (6 pixels).
window WiDist@N@ {
  title ""
  raster 8 6
  xleft @X@ ytop @Y@ width 100 height 92
  menu MnDistFile "&File" {
    item MiDistSaveAs "Save &as..." { on select { set WiSaveAs.userdata = @N@  run RuSaveAsOpen } }
    item MiDistPrint "&Print..." { on select { set WiPrint.userdata = @N@  run RuPrintShow } }
    item MiDistExport "&Export values..." { on select { set WiExport.userdata = @N@  run RuExportShow } }
    item MiDistComment "&Comment..." { on select { set WiComment.userdata = @N@  call DistWinComment(@N@) } }
    item MiDistHeader "&Header..." { on select { call DistWinHeader(@N@) } }
    separator
    item MiDistClose "&Close" { on select { run RuCloseDist@N@ } }
  }
  menu MnDistView "&View" {
    item MiDistZoomIn "Zoom &in" { on select { call DistWinZoomIn(@N@) } }
    item MiDistZoomOut "Zoom &out" { on select { call DistWinZoomOut(@N@) } }
    item MiDistZoom "&Zoom..." {
      on select { set WiZoom.userdata = @N@  call DistWinZoomInit(@N@, EdZoom)  open WiZoom }
    }
    item MiDistHome "&Start" { on select { call DistWinHome(@N@) } }
    item MiDistTrigger "Go to &trigger" { on select { call DistWinGotoTrigg(@N@) } }
    item MiDistGotoTime "Go to ti&me..." { on select { set WiGotoTime.userdata = @N@  open WiGotoTime } }
    separator
    item MiDistGrid "&Grid" {
      on select {
        set WiDist@N@.MnDistView.MiDistGrid.active = not WiDist@N@.MnDistView.MiDistGrid.active
        call ZXdisWinSetGrid(@N@, WiDist@N@.MnDistView.MiDistGrid.active)
      }
    }
    item MiDistMeasure "&Measure" {
      on select {
        set WiDist@N@.MnDistView.MiDistMeasure.active = not WiDist@N@.MnDistView.MiDistMeasure.active
        call DistWinMeasure(@N@)
      }
    }
    item MiDistEqual "&Equal scale" {
      active true
      on select {
        set WiDist@N@.MnDistView.MiDistEqual.active = not WiDist@N@.MnDistView.MiDistEqual.active
        call DistWinSetEqualScale(@N@, WiDist@N@.MnDistView.MiDistEqual.active)
      }
    }
    separator
    item MiDistLarger "&Larger curve area" { on select { call DistWinResize(@N@, 1) } }
    item MiDistSmaller "&Smaller curve area" { on select { call DistWinResize(@N@, 0) } }
  }
  menu MnDistTmpl "&Template" {
    item MiDistTmplLoad "&Load..." {
      on select {
        set WiTmplLoad.userdata = @N@
        if call DbLoadTmplFill(@N@, LbTmplLoad, StTmplLoadName, StTmplDisplay, StTmplPrintout) { open WiTmplLoad }
      }
    }
    item MiDistTmplSave "&Save..." {
      on select {
        set WiTmplSave.userdata = @N@
        if call DbSaveTmplFill(@N@, LbTmplSave, EdTmplSaveName, StTmplSaveObject) { open WiTmplSave }
      }
    }
    item MiDistTmplEdit "&Edit..." {
      on select {
        set WiTmplEdit.userdata = @N@
        if call DbTmplSignalFill(@N@, LbTmplSignals, 1) { run RuTmplEditShow  open WiTmplEdit }
      }
    }
  }
  menu MnDistWindow "&Window" {
    item MiDistCurrent "Make &current" { on select { set WiZentrix.userdata = @N@  call DistWinSetMenuItems(@N@) } }
    item MiDistMerge "&Merge windows..." {
      on select {
        set WiMergeWin.userdata = @N@
        if call ZXmergeInit(@N@, WiDist1.visible, WiDist2.visible, WiDist3.visible) { open WiMergeWin }
      }
    }
  }
  group GrTimeScale {
    xleft 0 ytop 0 width 100 height 6
    canvas CaTimeScale { xleft 12 ytop 0 width 86 height 4 func ChannelEvent bgcolor BACKGROUND }
    scrollbar SbTimeScroll { xleft 12 ytop 4 width 86 height 2 on scroll { call DistWinTimeScroll(@N@) } }
  }
  group GrAnaWin { xleft 0 ytop 6 width 100 height 52 }
  group GrDigWin { xleft 0 ytop 57 width 100 height 31 }
  group GrDiverse {
    xleft 0 ytop 88 width 100 height 4
    canvas CaPosition { xleft 1 ytop 1 width 20 height 2 func ChannelEvent bgcolor POSITION border true }
    statictext StExplain "" { xleft 22 ytop 1 width 40 height 3 }
    statictext StTimeVal "" { xleft 63 ytop 1 width 17 height 3 }
    statictext StAngleVal "" { xleft 81 ytop 1 width 17 height 3 }
  }
  on close { run RuCloseDist@N@ }
}

rule RuCloseDist@N@ {
  call DistWinQueryComment(@N@)
  if call DistWinClose(@N@) {
    set WiDist@N@.MnDistView.MiDistGrid.active = false
    set WiDist@N@.MnDistView.MiDistMeasure.active = false
    close WiDist@N@
    run RuMenuWindows
  }
}

# The window got its place from Window|Arrange: the curve areas share the
# new height (two thirds analogue), the read-outs stay at the bottom.
rule RuResizeDist@N@ {
  set WiDist@N@.GrDiverse.ytop = WiDist@N@.height - 4
  set WiDist@N@.GrAnaWin.height = (WiDist@N@.height - 10) * 2 / 3
  set WiDist@N@.GrDigWin.ytop = WiDist@N@.GrAnaWin.ytop + WiDist@N@.GrAnaWin.height - 1
  set WiDist@N@.GrDigWin.height = WiDist@N@.height - 3 - WiDist@N@.GrDigWin.ytop
}

rule RuOpened@N@ {
  close WiOpen
  open WiDist@N@
  set WiZentrix.userdata = @N@
  call DistWinSetMenuItems(@N@)
  set MiUndo.sensitive = true
  run RuMenuWindows
}
'''

def main():
    path = 'zentrix_nt.bin'
    text = open(path, encoding='latin-1').read()
    windows = ''.join(BLOCK.replace('@N@', str(n)).replace('@X@', str(4 * (n - 1))).replace('@Y@', str(5 + 4 * (n - 1)))
                      for n in (1, 2, 3))
    begin, end = '# >>> disturbance windows\n', '# <<< disturbance windows\n'
    if begin not in text or end not in text:
        sys.exit('markers not found')
    head, rest = text.split(begin, 1)
    _, tail = rest.split(end, 1)
    open(path, 'w', encoding='latin-1', newline='').write(head + begin + windows.lstrip('\n') + end + tail)

if __name__ == '__main__':
    main()
