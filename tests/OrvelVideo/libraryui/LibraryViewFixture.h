/*
 * Supplies the folder and model that the library view's tests run on. Building a LibraryFolder
 * writes the files first and then gives their paths to the model. The photographs are not listed
 * until open() is called, so a test can look at the view before a folder is shown.
 */
#pragma once

#include "OrvelVideo/library/LibraryModel.h"
#include "tests/support/TempDir.h"
#include "tests/support/window/WindowTest.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace orvel::test {

// A library on a folder of small photographs written at test time, with a
// home folder and an empty mount table for its folder tree.
struct LibraryFolder {
    TempDir root;
    // Declared after root, so the model is destroyed before its folder is.
    std::unique_ptr<LibraryModel> model;

    std::filesystem::path photos() const { return root / "photos"; }
    std::filesystem::path url(const std::string& name) const { return photos() / name; }

    explicit LibraryFolder(int count = 0, std::function<void(LibraryModel::Services&)> adjust = nullptr)
    {
        std::filesystem::create_directories(photos());
        for (int i = 0; i < count; ++i) {
            QImage image(24, 16, QImage::Format_RGB32);
            // Steps the hue by 37 degrees and wraps at 360: photo 10 gets 370 % 360 = 10.
            image.fill(QColor::fromHsv((i * 37) % 360, 160, 200));
            image.save(QString::fromStdString(url(name(i)).string()), "JPEG");
        }
        std::filesystem::create_directories(root / "home");
        writeFile(root / "mountinfo", "");
        LibraryModel::Services services;
        services.homeFolder = root / "home";
        services.mountTable = root / "mountinfo";
        // Runs after the defaults are set, so a test can replace or wrap them.
        if (adjust)
            adjust(services);
        model = std::make_unique<LibraryModel>(root / "prefs", std::move(services));
    }

    static std::string name(int i)
    {
        char buffer[32];
        // Padding to five digits keeps name order equal to number order: 2 gives photo-00002.jpg,
        // ahead of photo-00010.jpg.
        std::snprintf(buffer, sizeof buffer, "photo-%05d.jpg", i);
        return buffer;
    }

    void open()
    {
        model->openFolder(photos());
        EXPECT_TRUE(waitUntil([&] { return model->hasListedFolder() && !model->isLoading(); }));
    }
};

} // namespace orvel::test
