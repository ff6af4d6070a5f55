#include "support/gated_session.h"

namespace marksend::test {

void Gate::Open() {
  std::lock_guard lock(mutex_);
  open_ = true;
  opened_.notify_all();
}

void Gate::Pass() {
  std::unique_lock lock(mutex_);
  ++arrived_;
  ++waiting_;
  opened_.wait(lock, [&] { return open_; });
  --waiting_;
}

int Gate::Waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

int Gate::Arrived() const {
  std::lock_guard lock(mutex_);
  return arrived_;
}

GatedSession::GatedSession(std::shared_ptr<Gate> gate, const std::filesystem::path& database)
    : gate_(std::move(gate)) {
  inner_.ProviderName = "Access";
  inner_.Database = database.string();
  inner_.Open();
}

db::ResultSet GatedSession::Execute(const std::string& sql) {
  gate_->Pass();
  return inner_.OpenSession().Execute(sql);
}

}  // namespace marksend::test
