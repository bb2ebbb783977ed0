#pragma once
// Registers of many employees for the benchmarks, and the entry point that
// every Qt benchmark shares.
#include <QString>

#include <functional>

// Adds count employees to the register file in one transaction. Employee i
// belongs to the company whose CUIT and name companyOf(i) gives; names are
// spread over nameSpread values so that the name order is not the file's
// order; salaries vary, two in three are members, one in thirteen has left.
struct BenchCompany
{
    QString cuit;
    QString empresa;
};
void addBenchEmployees(const QString &file, int count, const std::function<BenchCompany(int)> &companyOf,
                       int nameSpread);
