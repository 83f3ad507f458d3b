#include "Check.h"
#include "core/LineBreaks.h"
#include "platform/Exception.h"
#include "platform/memo/TMemo.h"

#include <QApplication>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// The one application and text area of the run; every input goes through the same area, so each
// load also meets the text the previous input left behind.
struct Area {
    int argc = 1;
    char name[9] = "memofuzz";
    char* argv[2] = { name, nullptr };
    QApplication application { argc, argv };
    platform::TMemo memo { nullptr };
};

// Made on first use, so that it goes before the statics Qt sets up while making it.
Area& area()
{
    static Area instance;
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    area();
    return 0;
}

// Loading any bytes into the text area and reading them back gives the bytes with their line
// breaks normalised, so a normal text survives byte for byte; loading what was read back again
// changes nothing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    platform::TStrings& lines = area().memo.Lines();
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string normal = input;
    core::normalizeLineBreaks(normal);

    lines.SetText(input);
    const std::string saved = lines.Text();
    IRKA_FUZZ_CHECK(saved == normal);
    IRKA_FUZZ_CHECK(area().memo.TextLength() == saved.size());

    lines.SetText(saved);
    IRKA_FUZZ_CHECK(lines.Text() == saved);

    // The program's message loop delivers the events each change posts; without it they would
    // pile up for the whole run.
    QCoreApplication::sendPostedEvents();
    return 0;
}
