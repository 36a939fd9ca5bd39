#pragma once
// The one folder list of the process: made on first use, released in the exit sequence.
#include "folder/current_folder_image.h"

CCurrentFolderImage& GetCurrentFolderImage();
// Deletes it (the exit sequence); a later GetCurrentFolderImage makes a new one.
void ReleaseCurrentFolderImage();
