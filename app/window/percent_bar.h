// The export's progress bar: a filled share of its width and, centred on it,
// the whole-number percentage without a percent sign. Thread rule: the
// window's thread only.
#pragma once

#include <QWidget>

#include "app/percent_rule.h"

namespace marksend {

class PercentBar : public QWidget {
  Q_OBJECT
 public:
  explicit PercentBar(QWidget* parent = nullptr);

  int maximum() const { return maximum_; }
  int position() const { return position_; }
  void setMaximum(int maximum);
  void setPosition(int position);
  int percent() const { return PercentShown(position_, maximum_); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int maximum_ = 100;
  int position_ = 0;
};

}  // namespace marksend
