#pragma once
// Makes the toolbar's enhancement button open the enhancement panel (CEffectWnd) and the frame
// builders apply the chosen enhancement. Called once where the main window is built.
void RegisterEnhancePanel();
