// The text of the built-in user manual.  Names of screens, options and
// menu entries are set in italics, mostly within square brackets.
#include "UserManual.h"

// One raw wide literal: quotes and line breaks need no escapes, but a closing parenthesis directly
// followed by a double quote would end it early. The HTML starts right after the opening
// parenthesis, so no blank line precedes it. Each contents link needs an anchor of the same name,
// as #export goes to the anchor named export. The contents list numbers itself, while the section
// headings carry their numbers as typed text, so inserting a section means renumbering those after
// it. The included header declares the constant extern; without that, a const at namespace scope
// would have internal linkage.
const wchar_t* const userManualText = LR"(<html>
<head>
<title>User Manual</title>
</head>
<body bgcolor="#ffffcc">
<h1>Lumbrel Manager</h1>
Home Inventory System
<hr>
<h2>User manual</h2>
Contents:
<ol>
<li><a href="#reasons">Reasons to use home inventory software</a></li>
<li><a href="#start">How to start?</a></li>
<li><a href="#changes">Recording changes</a></li>
<li><a href="#searching">Searching</a></li>
<li><a href="#export">Export data to Microsoft Excel or OpenOffice</a></li>
<li><a href="#safe">Keep your data safe</a></li>
<li><a href="#support">Support</a></li>
</ol>
<br><br><br>
<a name="reasons"></a><h3>1. Reasons to use inventory software</h3>
A list of what you own pays for itself the first time you need it:
<ul>
<li>You know what you own, what it is worth and when its warranty runs out.</li>
<li>You find things again: the inventory tells you in which room, cupboard or box you put them.</li>
<li>After a fire, a flood or a burglary the list of your belongings, with photos, serial numbers
and values, is ready for your insurer, and nothing is forgotten.</li>
<li>You remember what you lent to whom, and when.</li>
<li>During a move you know what is in every box without opening it.</li>
<li>If you run a business in several places, you follow the equipment of every office,
store or warehouse in one list.</li>
</ul>
<br><br>
<a name="start"></a><h3>2. How to start?</h3>
<ul>
<li>Add your main locations first, such as a house, a flat or an office
(<i>[Add location]</i> in the <i>[Location]</i> menu, with <i>My Locations</i> selected).</li>
<li>Add sublocations to them: rooms, the basement, the garage, the yard, shelves or boxes.</li>
<li>Select a location and add the items kept there with <i>[Add item]</i>; fill in what you know
and add photos on the <i>[Photos]</i> page.</li>
</ul>
<p>Photos make an inventory much more useful. Take them with a digital camera or scan
receipts and documents with a scanner. You do not need one photo per item: photograph a shelf
or a table with several things on it, add the photo to each of them, and cut out the part that
shows the item with the <i>[Crop]</i> option.</p>
<p>Label your boxes (box1, box2 and so on) and add each box as a location. Record which item
went into which box, and you will find it again without emptying them all.</p>
<br><br>
<a name="changes"></a><h3>3. Recording changes</h3>
<ul>
<li>When you lend an item to somebody, write it down on the <i>[Changes and notes]</i> page of
the item, with the date.</li>
<li>Record expenses such as maintenance, repairs or upgrades there too, with their cost.</li>
<li>When an item moves to another place for good, move it in the program as well
(<i>[Move]</i>).</li>
<li>When an item is gone (sold, given away or broken), add a note about it or delete it.
Deleting moves the item into the <i>Recycle bin</i>; deleting it there removes it for
good.</li>
</ul>
<br><br>
<a name="searching"></a><h3>4. Searching</h3>
<p>Type a word into the search field and the list shows the items that contain it in any of
their properties (name, category, comment, serial number and the others), in the selected
location and the locations inside it; you can also search one property only. Switch to the
<i>[Thumbnail view]</i> to see the photos of the items: pictures are often recognised faster
than names.</p>
<br><br>
<a name="export"></a><h3>5. Export data to Excel or OpenOffice</h3>
<p><i>[Export]</i> in the <i>[Database]</i> menu writes the items as CSV files, which Microsoft
Excel, OpenOffice and other spreadsheet programs open, together with their notes and photos.
Only the items shown in the list are exported: to export the whole inventory select
<i>My Locations</i> and clear the search field first. The same holds for printing
(<i>[Print]</i>).</p>
<br><br>
<a name="safe"></a><h3>6. Keep your data safe</h3>
<p>Make regular backups with <i>[Backup database]</i> in the <i>[Database]</i> menu. The backup
is one file that holds everything, photos included; copy it to a safe place away from your
computer, such as a memory stick or another machine. <i>[Restore backup]</i> brings the data of
a backup file back.</p>
<br><br>
<a name="support"></a><h3>7. Support</h3>
<p>Problems, comments and suggestions are welcome: please write to
<font color="navy">support@lumbrel.example</font>.</p>
<hr>
<center>Copyright (c) 2026 The Lumbrel Manager developers</center>
</body>
</html>
)";
