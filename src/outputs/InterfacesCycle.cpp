#include "outputs/InterfacesCycle.h"

#include "core/ValueDocuments.h"

InterfacesCycle::InterfacesCycle(TValueDocuments& documents)
    : m_limiter(documents.FIniMom, documents.FIniDosis)
{
}
