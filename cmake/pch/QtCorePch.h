// Headers nearly every source of ours pulls in; precompiled once per target so that a build parses
// Qt's templates once, not once per file. Only QtCore and the standard library: every folder may use these.
#pragma once
#ifdef __cplusplus
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#endif
