#pragma once

#include <QDialog>

class QListWidget;
class QTableWidget;
class QTableWidgetItem;

// The driver control's own table editor: the tables of the device a driver object reaches, one
// table at a time as a grid of rows and fields. A changed cell is written to the device at
// once, as the device takes a field write; a value the field refuses is reported and the cell
// shows the device's value again.
// Controls: lbTables, grdTable, btnClose.
class VelmoTablesDialog : public QDialog
{
    Q_OBJECT
public:
    VelmoTablesDialog(const QString &device, QWidget *parent = nullptr);

    QListWidget *tableList() const { return m_tables; }
    QTableWidget *grid() const { return m_grid; }

private:
    void showTable();
    void cellChanged(QTableWidgetItem *item);

    QString m_device;
    QListWidget *m_tables;
    QTableWidget *m_grid;
};
