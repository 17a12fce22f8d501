// A small scene written by another program (the dxf-writer package): two
// layers of 3DFACE entities, a red box top and a blue triangle.
const Drawing = require('dxf-writer');
const d = new Drawing();
d.addLayer('Box', Drawing.ACI.RED, 'CONTINUOUS');
d.addLayer('Tri', Drawing.ACI.BLUE, 'CONTINUOUS');
d.setActiveLayer('Box');
d.drawFace(0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0);
d.drawFace(0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1);
d.setActiveLayer('Tri');
d.drawFace(0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1);
d.drawLine(0, 0, 2, 2);
process.stdout.write(d.toDxfString());
