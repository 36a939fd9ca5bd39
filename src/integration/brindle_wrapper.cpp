#include "integration/brindle_wrapper.h"

#include <QFileInfo>
#include <mutex>

#include "brindle.h"
#include "integration/brindle_module.h"

namespace {

using CreateWrapperFn = decltype(&CreatePLibWrapper);

std::mutex g_instanceLock;
std::unique_ptr<CBrindleWrapper> g_instance;

}  // namespace

CBrindleWrapper& CBrindleWrapper::Instance() {
    std::lock_guard lock(g_instanceLock);
    if (!g_instance) g_instance = std::make_unique<CBrindleWrapper>();
    return *g_instance;
}

void CBrindleWrapper::Destroy() {
    std::lock_guard lock(g_instanceLock);
    g_instance.reset();
}

CBrindleWrapper::CBrindleWrapper() {
    if (!QFileInfo(platform::ComponentPath(kStatisticsComponent)).isFile()) return;
    m_component = FindStatisticsComponent();
    auto create = m_component ? m_component->Function<CreateWrapperFn>("CreatePLibWrapper") : nullptr;
    if (!create) return;
    m_object = create();
    if (m_object && !m_object->table) m_object = nullptr;
    if (!m_object) return;
    if (m_object->table->Initialise) m_object->table->Initialise(m_object, 0, "glimmora", 0);
}

CBrindleWrapper::~CBrindleWrapper() {
    if (m_object && m_object->table->Release) m_object->table->Release(m_object);
}

int CBrindleWrapper::QuickIndexesFlag() const {
    if (!m_object || !m_object->table->QuickIndexes) return 1;
    return m_object->table->QuickIndexes(m_object);
}

void CBrindleWrapper::SetQuickIndexes(int state) {
    if (m_object && m_object->table->SetQuickIndexes) m_object->table->SetQuickIndexes(m_object, state);
}
