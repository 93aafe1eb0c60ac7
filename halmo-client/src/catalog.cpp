/*
 * Holds the camera catalog in per-thread state: apply rebuilds the rows from a downloaded catalog,
 * and the lookups read them. Each row pairs a Model, merged with any builtin model for the same
 * prefix, with generic reset steps. Catalog-family models are also appended to a list that never
 * shrinks, so other_model still finds a family a later catalog dropped; reset clears everything.
 */
#include "halmo_client/catalog.hpp"

#include <utility>

#include "halmo_proto/text.hpp"

namespace halmo_client::catalog {

namespace text = halmo_proto::text;

namespace {

struct State {
  std::string version;
  std::vector<Row> rows;
  // Catalog-family models of every install, oldest first; never shrinks.
  std::vector<std::shared_ptr<const Model>> models;
};

State& state() {
  // thread_local gives each thread its own catalog; an apply on one thread is not seen by others.
  thread_local State s;
  return s;
}

bool matches(const Model& model, const Family& family) { return model.family == family; }

Model model_of_entry(const halmo_proto::catalog::CatalogModel& entry) {
  const std::optional<Model> base = addcam::builtin(entry.prefix);
  Model m;
  // A builtin prefix keeps the builtin's family and code; otherwise the family is the lowercased
  // prefix.
  m.family = base ? base->family : Family::catalog(text::ascii_lower(entry.prefix));
  m.code = base ? base->code : entry.prefix;
  m.name = entry.name;
  // A missing or empty image falls back to the builtin's, if there is one.
  if (entry.image && !entry.image->empty())
    m.image = *entry.image;
  else if (base)
    m.image = base->image;
  m.button = entry.button;
  m.has_reset = entry.hold_secs.has_value();
  m.hold_secs = entry.hold_secs.value_or(0);
  m.wifi = entry.wifi;
  m.lan = entry.lan;
  m.band = entry.band;
  return m;
}

}  // namespace

bool apply(const halmo_proto::catalog::Catalog& catalog) {
  // A repeated nonempty version is skipped and returns false; an empty version always rebuilds.
  if (!catalog.ver.empty() && catalog.ver == state().version) return false;
  std::vector<Row> built;
  std::vector<std::shared_ptr<const Model>> added;
  for (const auto& entry : catalog.models) {
    if (halmo_proto::catalog::check(entry)) continue;
    bool taken = false;
    // The first accepted entry for a code wins; later entries whose prefix matches a built code
    // are dropped.
    for (const auto& row : built) taken = taken || row.model->code == entry.prefix;
    if (taken) continue;
    auto model = std::make_shared<const Model>(model_of_entry(entry));
    auto row_steps = std::make_shared<const std::vector<Step>>(
        entry.hold_secs && entry.wifi ? generic_steps(entry.button, *entry.hold_secs) : std::vector<Step>{});
    if (model->family.kind == Family::Catalog) added.push_back(model);
    built.push_back(Row{std::move(row_steps), std::move(model), entry.white, entry.tile});
  }
  State& s = state();
  s.version = catalog.ver;
  s.rows = std::move(built);
  s.models.insert(s.models.end(), added.begin(), added.end());
  return true;
}

std::vector<Row> rows() { return state().rows; }

std::optional<Row> row_of(const Family& family) {
  for (const auto& row : state().rows)
    if (matches(*row.model, family)) return row;
  return std::nullopt;
}

std::optional<Model> other_model(const Family& family) {
  if (const auto row = row_of(family)) return *row->model;
  const auto& kept = state().models;
  for (auto it = kept.rbegin(); it != kept.rend(); ++it)
    if (matches(**it, family)) return **it;
  return std::nullopt;
}

std::optional<Row> row_of_board(std::string_view board) {
  const Row* best = nullptr;
  for (const auto& row : state().rows) {
    const std::string& code = row.model->code;
    if (!board.starts_with(code)) continue;
    // The longest matching code wins; on equal length the later row wins, because of >=.
    if (!best || code.size() >= best->model->code.size()) best = &row;
  }
  if (!best) return std::nullopt;
  return *best;
}

std::string version() { return state().version; }

std::vector<Step> generic_steps(std::string_view button, std::uint8_t hold_secs) {
  std::string hold = "Giữ nút ";
  hold += button;
  hold += ' ';
  hold += std::to_string(hold_secs);
  hold += " giây.";
  return {
      Step{"Cắm điện cho camera.", std::nullopt},
      Step{std::move(hold), Step::Marker::Reset},
      Step{"Chờ camera phát WiFi cài đặt.", std::nullopt},
      Step{"Quét mã QR trên tem.", std::nullopt},
  };
}

void reset() { state() = State{}; }

}  // namespace halmo_client::catalog
