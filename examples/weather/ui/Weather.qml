import QtQuick 2.15

Column {
    spacing: 4
    Text { text: "Today  12°C  light rain" }
    Text { text: "Tomorrow  15°C  cloudy" }
}
