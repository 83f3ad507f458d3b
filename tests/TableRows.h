#pragma once

#include <QTest>
#include <cstddef>

// The data of a test that runs once per row of a table: one data row per entry, named by the
// entry's name field, carrying the entry's index in the table as "row".
template <class Table, class Entry> void addTableRows(const Table& table, const char* Entry::*name)
{
    QTest::addColumn<int>("row");
    for (std::size_t i = 0; i < table.size(); ++i)
        QTest::newRow(table[i].*name) << static_cast<int>(i);
}
