// Temporary: the lead engineer is writing this file.
#include "app/DataSource.h"
DatabaseError::DatabaseError(const QString &message) : std::runtime_error(message.toStdString()) {}
QString DatabaseError::message() const { return QString::fromStdString(what()); }
struct DataSource::Impl {};
DataSource::DataSource(QObject *parent) : QObject(parent), d(new Impl) {}
DataSource::~DataSource() { delete d; }
