#pragma once
// Makes the toolbar's information button (command 20000) open the picture-information window
// (WndShowExif2) owned by the main window. Called once where the main window is built.
void RegisterInfoPanel();
