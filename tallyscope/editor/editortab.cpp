#include "editortab.h"

#include "cachedicon.h"
#include "elementviewitem.h"
#include "elementviewmodel.h"

namespace CVReportView {

namespace {

// A palette entry: the icon's file name (none when null), its name, its tool tip (none when
// null) and its texts.
void addEntry(ElementViewModel *model, const char *icon, const QString &name,
              const QString &toolTip, const QStringList &texts)
{
    ElementViewItem *item = icon ? new ElementViewItem(cachedIcon(QLatin1String(icon)), name)
                                 : new ElementViewItem(name);
    if (!toolTip.isNull())
        item->setData(toolTip, Qt::ToolTipRole);
    item->setData(texts, Qt::UserRole);
    model->appendRow(item);
}

} // namespace

EditorTab::EditorTab(QWidget *parent) : QWidget(parent)
{
    // The form names the page icons by their resource paths.
    registerCompiledIcons();
    setupUi(this);
    m_inputsModel = new ElementViewModel(this);
    m_sourcesModel = new ElementViewModel(this);
    m_pagesModel = new ElementViewModel(this);
    m_otherModel = new ElementViewModel(this);
    fillInputs();
    fillSources();
    fillPages();
    fillOther();
    m_sourcesview->setModel(m_sourcesModel);
    m_inputsview->setModel(m_inputsModel);
    m_pagesview->setModel(m_pagesModel);
    m_otherview->setModel(m_otherModel);
    for (QListView *view : { m_sourcesview, m_inputsview, m_pagesview, m_otherview })
        connect(view, SIGNAL(activated(QModelIndex)), this, SLOT(onElementsActivated(QModelIndex)));
}

void EditorTab::onElementsActivated(const QModelIndex &index)
{
    const QVariant texts = index.model() ? index.model()->data(index, Qt::UserRole) : QVariant();
    emit insert(texts.toStringList());
}

void EditorTab::fillInputs()
{
    ElementViewModel *model = m_inputsModel;
    addEntry(model, "pencil2.png", QStringLiteral("Inputs"),
             tr("Allows user input of arbitrary text data."),
             { QStringLiteral("<Inputs>\n"), QStringLiteral("</Inputs>") });
    addEntry(model, "pencil2.png", QStringLiteral("Text Input"),
             tr("Allows user input of arbitrary text data."),
             { QStringLiteral("<Input type=\"text\" label=\"\" id=\"\" default=\"\"/>") });
    addEntry(model, "calendar.png", tr("Time Interval Input"), tr("Allows user input of a date."),
             { QStringLiteral("<Input type=\"timeinterval\" label=\"\" id=\"\" default=\"\"/>") });
    addEntry(model, "selection.png", tr("Choice Box Input"),
             tr("Allows the user to select one of several predefined choices."),
             { QStringLiteral("<Input type=\"select\" id=\"server\" label=\"Select server\" "
                              "default=\"0\">\n"
                              "\t<Select text=\"TMX Server 1\" value=\"server_1\"/>\n"
                              "\t<Select text=\"TMX Server 2\" value=\"server_2\"/>\n"
                              "</Input>") });
    addEntry(model, "check.png", tr("Checkbox Input"), tr("Allows user input of boolean variable."),
             { QStringLiteral("<Input type=\"checkbox\" label=\"\" id=\"\" default=\"\"/>") });
}

void EditorTab::fillSources()
{
    ElementViewModel *model = m_sourcesModel;
    const QString includedFields = QStringLiteral("\t<IncludedFields>\n"
                                                  "\t\t<Field name=\"\"/>\n"
                                                  "\t</IncludedFields>\n");
    const QString threshold =
            QStringLiteral("\t<Threshold field=\"\" maximum=\"\" minimum=\"\"/>\n");
    const QString sourceEnd = QStringLiteral("</Source>");

    addEntry(model, "data.png", tr("Sources"), tr("Holds source defintion elements."),
             { QStringLiteral("<Sources>\n"), QStringLiteral("</Sources>") });
    addEntry(model, "data.png", tr("List Source"),
             tr("Uses a statistics server as a source for list data."),
             { QStringLiteral("<Source type=\"list\" id=\"\" server=\"\" path=\"\" interval=\"\" "
                              "distribution=\"\" sortorder=\"\" maxresult=\"\" sortby=\"\">\n")
                       + includedFields + threshold,
               sourceEnd });
    addEntry(model, "data.png", tr("Graph Source"),
             tr("Uses a statistics server as a source for graph data."),
             { QStringLiteral("<Source type=\"graph\" id=\"\" server=\"\" numvalues=\"\" path=\"\" "
                              "interval=\"\" skipemptyrows=\"\">\n")
                       + includedFields,
               sourceEnd });
    addEntry(model, "data.png", tr("Totals Graph Source"),
             tr("Uses a statistics server as a source for totalsgraph data."),
             { QStringLiteral("<Source type=\"totalsgraph\" id=\"\" server=\"\" numvalues=\"\" "
                              "path=\"\" interval=\"\" />") });
    addEntry(model, "data.png", tr("Subscriber Count Graph Source"),
             tr("Uses a statistics server as a source for subscriber count graph data."),
             { QStringLiteral("<Source type=\"subscribercountgraph\" id=\"\" server=\"\" "
                              "numvalues=\"\" path=\"\" interval=\"\" />") });
    addEntry(model, "data.png", tr("Subscriber Count List Source"),
             tr("Uses a statistics server as a source for subscriber count list data."),
             { QStringLiteral("<Source type=\"subscribercountlist\" id=\"\" server=\"\" path=\"\" "
                              "interval=\"\" />") });
    addEntry(model, "data.png", tr("Recursive List Source"),
             tr("Uses a statistics server as a source for list data."),
             { QStringLiteral("<Source type=\"recursivelist\" id=\"\" server=\"\" path=\"\" "
                              "interval=\"\" depth=\"\" distribution=\"\">\n")
                       + includedFields + threshold,
               sourceEnd });
    addEntry(model, "data.png", tr("Merged List Source"),
             tr("Retrieves a set of items from multiple paths joined together via an boolean AND "
                "operation."),
             { QStringLiteral("<Source type=\"mergedlist\" id=\"\" server=\"\" interval=\"\">\n"
                              "\t<Path></Path>"),
               sourceEnd });
    addEntry(model, "data.png", tr("Duration List Source"),
             tr("Uses a statistics server as a source for duration list data."),
             { QStringLiteral("<Source type=\"durationlist\" id=\"\" server=\"\" path=\"\" "
                              "interval=\"\">\n")
                       + threshold,
               sourceEnd });
    addEntry(model, "data.png", tr("Subitem Count List Source"),
             tr("Uses a statistics server as a source for subitem count list data."),
             { QStringLiteral("<Source type=\"subitemcountlist\" id=\"\" server=\"\" path=\"\" "
                              "interval=\"\">\n")
                       + includedFields,
               sourceEnd });
    addEntry(model, "data.png", tr("Subitem Count Source"),
             tr("Uses a statistics server as a source for subitem count data."),
             { QStringLiteral("<Source type=\"subitemcount\" id=\"\" server=\"\" path=\"\" "
                              "interval=\"\">\n")
                       + includedFields,
               sourceEnd });
    addEntry(model, "data.png", tr("Item Data Source"),
             tr("Uses a statistics server as a source for single item data."),
             { QStringLiteral("<Source type=\"item\" id=\"\" server=\"\" path=\"\" "
                              "interval=\"\" />") });
    addEntry(model, "data_disk.png", tr("Files"), tr("Container for file elements."),
             { QStringLiteral("<Files>\n"), QStringLiteral("</Files>") });
    addEntry(model, "data_disk.png", tr("SQL File Source"),
             tr("Use a file containing SQL commands as a datasource."),
             { QStringLiteral("<File id=\"\" path=\"\" />") });
}

void EditorTab::fillPages()
{
    ElementViewModel *model = m_pagesModel;
    const QString guide = QStringLiteral("\t<Guide label=\"\" value=\"\"/>\n");
    const QString lineDataset = QStringLiteral(
            "\t<Dataset label=\"\" color=\"\" x=\"\" y=\"\" unit=\"\" base2=\"\" />\n");
    const QString graphEnd = QStringLiteral("</Graph>");

    addEntry(model, "document_plain.png", tr("Book"),
             tr("Book elements holds pages with visual content."),
             { QStringLiteral("<Book orientation=\"portrait\" papersize=\"a4\">\n"),
               QStringLiteral("</Book>") });
    addEntry(model, "document_plain.png", tr("Page"),
             tr("Child element in Book that holds visual content."),
             { QStringLiteral("<Page hideheader=\"\" hidefooter=\"\" visible=\"\" hidden=\"\">\n"),
               QStringLiteral("</Page>") });
    for (int level = 1; level <= 6; ++level)
        addEntry(model, nullptr, tr("Level %1 Heading").arg(level), QString(),
                 { QStringLiteral("<h%1>").arg(level), QStringLiteral("</h%1>").arg(level) });
    addEntry(model, "table_sql.png", tr("Table"), tr("Add a table."),
             { QStringLiteral("<Table query=\"\" rowcount=\"\">\n"
                              "\t<Column header=\"\" unit=\"\" field=\"\" type=\"\" precision=\"\" "
                              "sortmark=\"\"/>\n"),
               QStringLiteral("</Table>") });
    addEntry(model, "text.png", tr("Text"), QString(),
             { QStringLiteral("<Text>"), QStringLiteral("</Text>") });
    addEntry(model, "row-chart.png", tr("Bar Chart"),
             tr("Bar Charts can be added to book page elements."),
             { QStringLiteral("<BarChart xheader=\"\" rowcount=\"\" query=\"\" "
                              "datasetpercolumn=\"\" orientation=\"\" stacked=\"\" "
                              "legendposition=\"\" maxlabel=\"\">\n"
                              "\t<Label field=\"\" />\n"
                              "\t<Dataset header=\"\" field=\"\" type=\"\" unit=\"\" "
                              "precision=\"\" />\n"),
               QStringLiteral("</BarChart>") });
    addEntry(model, "column-chart.png", tr("Percent Bar Chart"),
             tr("Percent Bar Charts can be added to book page elements."),
             { QStringLiteral("<PercentBarChart query=\"\" legendposition=\"\" rowcount=\"\">\n"
                              "\t<Label field=\"\" />\n"
                              "\t<Dataset header=\"\" field=\"\" />\n"),
               QStringLiteral("</PercentBarChart>") });
    addEntry(model, "pie-chart.png", tr("Pie Chart"),
             tr("Pie Charts can be added to book page elements."),
             { QStringLiteral("<PieChart legendposition=\"\" query=\"\" rowcount=\"\">\n"
                              "\t<Dataset unit=\"\" header=\"\" field=\"\" type=\"\" "
                              "precision=\"\" />\n"),
               QStringLiteral("</PieChart>") });
    addEntry(model, "line-chart.png", tr("Line Chart"),
             tr("Line Charts can be added to book page elements."),
             { QStringLiteral("<Graph type=\"line\" ylabel=\"\" query=\"\" sortorder=\"\" "
                              "splitkey=\"\" fixedmaxy=\"\" xaxisunit=\"\" xaxisticks=\"\" "
                              "xlabel=\"\" maxitems=\"\" otherscolor=\"\">\n")
                       + guide + lineDataset,
               graphEnd });
    addEntry(model, "line-chart.png", tr("Line Chart (dual axis)"),
             tr("Dual-Axis Line Charts can be added to book page elements and plot two axes at "
                "once."),
             { QStringLiteral("<Graph type=\"line\" ylabel=\"\" ylabel2=\"\" query=\"\" "
                              "query2=\"\" sortorder=\"\" splitkey=\"\" splitkey2=\"\" "
                              "fixedmaxy=\"\" fixedmaxy2=\"\" xaxisunit=\"\" xaxisticks=\"\" "
                              "xlabel=\"\" maxitems=\"\" otherscolor=\"\" showmaxmin=\"\">\n")
                       + guide + QStringLiteral("\t<Guide label=\"\" value=\"\" axis=\"2\"/>\n")
                       + lineDataset
                       + QStringLiteral("\t<Dataset label=\"\" color=\"\" x=\"\" y=\"\" "
                                        "unit=\"\" base2=\"\" axis=\"2\" />\n"),
               graphEnd });
    addEntry(model, "chart.png", tr("Area Chart"),
             tr("Area Charts can be added to book page elements."),
             { QStringLiteral("<Graph type=\"stacked\" ylabel=\"\" query=\"\" sortorder=\"\" "
                              "splitkey=\"\" fixedmaxy=\"\" xaxisunit=\"\" xaxisticks=\"\" "
                              "xlabel=\"\" maxitems=\"\" otherscolor=\"\">\n")
                       + guide + lineDataset,
               graphEnd });
    addEntry(model, "line-chart.png", tr("Bubble Chart"),
             tr("Bubble Charts can be added to book page elements."),
             { QStringLiteral("<BubbleChart query=\"\">\n"
                              "\t<XAxis label=\"\" base2=\"\" unit=\"\"/>\n"
                              "\t<YAxis label=\"\" base2=\"\" unit=\"\"/>\n"
                              "\t<Dataset header=\"\" x=\"\" y=\"\" volume=\"\"/>\n"),
               QStringLiteral("</BubbleChart>") });
    addEntry(model, "layout_center.png", tr("Grid Layout"),
             tr("Grid Layouts manage child items in a two-dimensional grid with rows and "
                "columns."),
             { QStringLiteral("<GridLayout spacing=\"\" vspacing=\"\" hspacing=\"\">\n"
                              "\t<Columns>\n"
                              "\t\t<Column maxwidth=\"\" minwidth=\"\" prefwidth=\"\" spacing=\"\" "
                              "stretch=\"\" fixedwidth=\"\" align=\"\"/>\n"
                              "\t</Columns>\n"
                              "\t<Row align=\"\" fixedheight=\"\" maxheight=\"\" minheight=\"\" "
                              "prefheight=\"\" spacing=\"\" stretch=\"\">\n"
                              "\t\t<LayoutItem rowspan=\"\" colspan=\"\" sizepolicy=\"\" "
                              "hsizepolicy=\"\" vsizepolicy=\"\">\n"),
               QStringLiteral("\t\t</LayoutItem>\n\t</Row>\n</GridLayout>") });
    addEntry(model, "layout_center.png", tr("Spacer Item"),
             tr("Adds auto-expanding whitespace to the page to eat up empty space."),
             { QStringLiteral("<Spacer />\n") });
    addEntry(model, "text.png", tr("Page Header"),
             tr("Defines a header for all pages. Can be added to the Book element."),
             { QStringLiteral("<PageHeader>\n"), QStringLiteral("</PageHeader>") });
    addEntry(model, "text.png", tr("Page Footer"),
             tr("Defines a footer for all pages. Can be added to the Book element."),
             { QStringLiteral("<PageFooter>\n"), QStringLiteral("</PageFooter>") });
}

void EditorTab::fillOther()
{
    ElementViewModel *model = m_otherModel;
    addEntry(model, "gear.png", tr("Include"),
             tr("The include element is substituted for the contents of an external file before "
                "the template is executed. Can be used anywhere below CorvaneTemplate."),
             { QStringLiteral("<Include url=\"\"/>") });
    addEntry(model, "data.png", tr("Query"),
             tr("Query performs a SQL query and iterates over the result. Can be added to Page "
                "elements and can contain the same elements as Page."),
             { QStringLiteral("<Query query=\"\">\n\t<Variable id=\"\" value=\"\"/>\n"),
               QStringLiteral("</Query>") });
    addEntry(model, "gear.png", tr("JavaScript"),
             tr("Contains JavaScript code. Can be added to the top element or to Page elements."),
             { QStringLiteral("<JavaScript>\n"), QStringLiteral("</JavaScript>") });
    addEntry(model, "data.png", tr("Peak Analysis"),
             tr("PeakAnalysis performs the intervals with the most activity of the field per day. "
                "Can be used inside the Page element."),
             { QStringLiteral("<PeakAnalysis id=\"\" field=\"\" sourcetable=\"\">\n"),
               QStringLiteral("\t<BusyHours id=\"\" duration=\"\"/>\n"),
               QStringLiteral("\t<PrimeTime id=\"\" offset=\"\" duration=\"\"/>\n"),
               QStringLiteral("\t<HighUsageInterval id=\"\" volumefraction=\"\"/>\n"),
               QStringLiteral("\t<EvenHours id=\"\" duration=\"\"/>\n"),
               QStringLiteral("</PeakAnalysis>") });
    addEntry(model, "data.png", tr("Forecast"),
             tr("Forecast performs the forecasting of a target field given a training table and "
                "a independent field. Can be used inside the Page element."),
             { QStringLiteral("<Forecast id=\"\" indepfield=\"\" targetfield=\"\" "
                              "trainingtable=\"\" predictionlength=\"\">\n"),
               QStringLiteral("\t<Model header=\"\" periods=\"\"/>\n"),
               QStringLiteral("\t<Measurements id=\"\">\n"),
               QStringLiteral("\t\t<GrowthRate period=\"\"/>\n"),
               QStringLiteral("\t\t<RSquared/>\n"),
               QStringLiteral("\t\t<AdjustedRSquared/>\n"),
               QStringLiteral("\t</Measurements>\n"),
               QStringLiteral("</Forecast>") });
    addEntry(model, "gear.png", tr("Logins"),
             tr("Contains Login elements. Can be added to the top element."),
             { QStringLiteral("<Logins>\n"), QStringLiteral("</Logins>") });
    addEntry(model, "gear.png", tr("Login"),
             tr("Contains login credentials. Added to Logins element."),
             { QStringLiteral("<Login id=\"\" username=\"\" password=\"\" />\n") });
    addEntry(model, "gear.png", tr("Servers"),
             tr("Contains Server elements. Can be added to the top element."),
             { QStringLiteral("<Servers>\n"), QStringLiteral("</Servers>") });
    addEntry(model, "gear.png", tr("Server"),
             tr("Defines a server with login credentials and version."),
             { QStringLiteral("<Server id=\"\" address=\"\" login=\"\" version=\"\" />\n") });
}

} // namespace CVReportView
