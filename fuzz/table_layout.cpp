// A table maker's layout (the content tool's "layout.cfg") through the
// layout reader and, when it reads, the table generator with the project's
// effect sources: neither may stop the program, and a layout the reader
// takes either builds its table (a model whose file is written) or is
// refused with a reason. Seeded with both shipped tables' layouts.
#include "FuzzTarget.h"

#include "qcontent/Diagnostics.h"
#include "qcontent/TableLayout.h"
#include "qemodel/QemWriter.h"
#include "support/SeedHelpers.h"

#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

void run(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return;
    const std::string text(reinterpret_cast<const char*>(data), size);
    QContent::TableLayout layout;
    QContent::Diagnostics diagnostics;
    if (!QContent::readLayout("layout.cfg", text, layout, diagnostics)) {
        if (diagnostics.text().empty()) QeFuzz::fault("a refused layout with no reason");
        return;
    }
    QContent::GeneratedTable table;
    std::string error;
    if (!QContent::generateTable(layout, table, error, std::string(QE_FUZZ_DATA_DIR) + "/shaders")) {
        if (error.empty()) QeFuzz::fault("a table not generated with no reason");
        return;
    }
    if (QeModel::QemWriter::write(table.model).empty()) QeFuzz::fault("a generated table writes no model");
}

void seeds(QeFuzz::Seeds& out) {
    for (const char* table : {"demo", "harbour"}) {
        const std::string text = QeFuzz::dataFile((std::string("tables/") + table + "/layout.cfg").c_str());
        if (text.empty()) QeFuzz::fault("a shipped layout is missing");
        out.add(std::string(table) + "_layout.cfg", text);
    }
}

} // namespace

QE_FUZZ_TARGET(table_layout, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
