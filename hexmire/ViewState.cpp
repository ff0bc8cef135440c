/*
 * Tracks the current view state in one process-wide pointer, frees the page setup's printer
 * handles when they are replaced or destroyed, and hands out the hit figure only while the plot
 * still lists it.
 */
#include "hexmire/ViewState.h"

namespace hexmire {
namespace {

ViewState* g_current = nullptr;

void FreeGlobal(HGLOBAL& h) {
  if (h) GlobalFree(h);
  h = nullptr;
}

}  // namespace

ViewState& CurrentViewState() { return *g_current; }

ViewState::ViewState() { g_current = this; }

ViewState::~ViewState() {
  FreeGlobal(m_pageSetup.devMode);
  FreeGlobal(m_pageSetup.devNames);
  if (g_current == this) g_current = nullptr;
}

void ViewState::TakePrinter(HGLOBAL devMode, HGLOBAL devNames) {
  // A handle equal to the incoming one is kept, so passing back the same handles frees nothing.
  if (devMode != m_pageSetup.devMode) FreeGlobal(m_pageSetup.devMode);
  if (devNames != m_pageSetup.devNames) FreeGlobal(m_pageSetup.devNames);
  m_pageSetup.devMode = devMode;
  m_pageSetup.devNames = devNames;
}

CFigure* ViewState::HitFigure() const {
  const CFigureList& figures = m_data.m_vd.m_figures;
  for (int i = 0; i < figures.GetSize(); ++i)
    if (figures.GetAt(i) == m_hitFigure) return m_hitFigure;
  return nullptr;
}

}  // namespace hexmire
