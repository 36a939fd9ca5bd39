// Without the association component beside the program: every call is skipped, and the start-up
// check counts as "the viewer is the default", so no prompt comes.
#include <gtest/gtest.h>

#include <QFile>

#include "integration/tessaly_exports.h"
#include "platform/system/component_loader.h"

TEST(MissingAssociationComponent, CallsAreSkippedAndTheCheckAnswersYes) {
    ASSERT_FALSE(QFile::exists(platform::ComponentPath("Tessaly.dll"))) << "this test program's folder holds none";
    EXPECT_EQ(integration::CallIsAssociationOK(), 1);
    EXPECT_FALSE(integration::CallAssociationExport("SetDefaultImageViewer", 0));
    EXPECT_FALSE(integration::CallAssociationExport("UnInstall", integration::kCurrentUserKey));
    EXPECT_FALSE(integration::CallSetAssociation("|png:1|"));
}
