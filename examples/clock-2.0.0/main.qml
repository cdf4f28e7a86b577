import QtQuick 2.15

Item {
    width: 160; height: 180
    Canvas {
        anchors.fill: parent
        onPaint: {
            var ctx = getContext("2d");
            ctx.arc(width / 2, height / 2, width / 2 - 4, 0, 2 * Math.PI);
            ctx.stroke();
        }
    }
    Text { anchors.bottom: parent.bottom; text: Qt.formatDate(new Date(), "ddd d MMM") }
}
