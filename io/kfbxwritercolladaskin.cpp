// The COLLADA writer's skins: a mesh's clusters become a <controller><skin>
// with its joints (the clusters' nodes, by sid), inverse bind matrices and
// weights per control point.
#include "io/kfbxwritercolladainternal.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxdeformer.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"

namespace kcollada {

namespace {

// The clusters of a mesh whose nodes are written.
void Clusters(WriteContext& c, KFbxMesh& mesh, KFbxArray<KFbxDeformer*>& out) {
    // Only cluster deformers whose link node is written become joints, since a joint must name a
    // written node.
    for (int i = 0; i < mesh.GetDeformerCount(); ++i) {
        KFbxDeformer* d = mesh.GetDeformer(i);
        if (d->GetKind() == KFbxDeformer::eCLUSTER && c.NodeIndex(d->GetLink()) >= 0) out.Add(d);
    }
}

void WriteJoints(WriteContext& c, const char* id, const KFbxArray<KFbxDeformer*>& clusters) {
    Output& out = c.mOut;
    int n = clusters.GetCount();
    out << "<source id=\"" << id << "-joints\"><Name_array id=\"" << id
        << "-joints-array\" count=\"" << n << "\">";
    // Joint names are node ids, one per cluster in cluster order, which is also the joint index
    // used in <v>.
    for (int j = 0; j < n; ++j) out << (j ? " " : "") << c.NodeId(clusters[j]->GetLink());
    out << "</Name_array><technique_common><accessor source=\"#" << id << "-joints-array\" count=\""
        << n << "\"><param name=\"JOINT\" type=\"name\"/></accessor></technique_common></source>\n";
    // The document deforms by joint x inverse bind x bind shape (column
    // vectors); a cluster by transform x inverse(link transform) x link (row
    // vectors), so inverse bind = inverse(bind shape) x transform x
    // inverse(link transform) in rows.
    KgeMatrix44 inverseShape = clusters[0]->GetMatrix(KFbxDeformer::eTRANSFORM).Inverse();
    out << "<source id=\"" << id << "-bind\"><float_array id=\"" << id << "-bind-array\" count=\""
        << n * 16 << "\">";
    for (int j = 0; j < n; ++j) {
        const KFbxDeformer& d = *clusters[j];
        KgeMatrix44 m = inverseShape * d.GetMatrix(KFbxDeformer::eTRANSFORM) *
                        d.GetMatrix(KFbxDeformer::eTRANSFORM_LINK).Inverse();
        out << (j ? " " : "");
        WriteMatrix(out, m.mData);
    }
    out << "</float_array><technique_common><accessor source=\"#" << id << "-bind-array\" count=\""
        << n << "\" stride=\"16\"><param name=\"TRANSFORM\" type=\"float4x4\"/></accessor>"
        << "</technique_common></source>\n";
}

// Weights grouped by control point: the influences of point i are
// [first[i], first[i + 1]) of joints and weights.
void WriteWeights(WriteContext& c, const char* id, KFbxMesh& mesh,
                  const KFbxArray<KFbxDeformer*>& clusters) {
    Output& out = c.mOut;
    // A counting sort: first[p + 1] counts the influences of point p, then a running sum turns the
    // counts into start offsets.
    int points = mesh.GetControlPointsCount(), total = 0;
    KFbxArray<int> first, joint, fill;
    KFbxArray<double> weight;
    first.SetCount(points + 1, 0);
    for (KFbxDeformer* d : clusters)
        for (int k = 0; k < d->GetControlPointIndicesCount(); ++k) {
            int p = d->GetControlPointIndices()[k];
            // Indices at or past the control point count are dropped in both passes, so the counts
            // and fills agree.
            if (p < points) ++first[p + 1], ++total;
        }
    for (int i = 0; i < points; ++i) first[i + 1] += first[i];
    // fill[p] is how many of point p's slots are taken so far.
    joint.SetCount(total), weight.SetCount(total), fill.SetCount(points, 0);
    for (int j = 0; j < clusters.GetCount(); ++j)
        for (int k = 0; k < clusters[j]->GetControlPointIndicesCount(); ++k) {
            int p = clusters[j]->GetControlPointIndices()[k];
            if (p >= points) continue;
            // For example, cluster 0 on points 0 and 1 and cluster 1 on point 1 give first = 0, 1,
            // 3 and joints 0, 0, 1.
            int at = first[p] + fill[p]++;
            joint[at] = j;
            weight[at] = clusters[j]->GetControlPointWeights()[k];
        }
    out << "<source id=\"" << id << "-weights\"><float_array id=\"" << id
        << "-weights-array\" count=\"" << total << "\">";
    for (int i = 0; i < total; ++i) out << (i ? " " : "") << weight[i];
    out << "</float_array><technique_common><accessor source=\"#" << id << "-weights-array\" "
        << "count=\"" << total << "\"><param name=\"WEIGHT\" type=\"float\"/></accessor>"
        << "</technique_common></source>\n<joints><input semantic=\"JOINT\" source=\"#" << id
        << "-joints\"/><input semantic=\"INV_BIND_MATRIX\" source=\"#" << id << "-bind\"/>"
        << "</joints>\n<vertex_weights count=\"" << points << "\"><input semantic=\"JOINT\" "
        << "source=\"#" << id << "-joints\" offset=\"0\"/><input semantic=\"WEIGHT\" source=\"#"
        << id << "-weights\" offset=\"1\"/>\n<vcount>";
    // Each point's influence count; a point no cluster touches gets 0.
    for (int i = 0; i < points; ++i) out << (i ? " " : "") << first[i + 1] - first[i];
    out << "</vcount>\n<v>";
    // Weights are already stored in point order, so each pair is the joint index and the weight's
    // own position i.
    for (int i = 0; i < total; ++i) out << (i ? " " : "") << joint[i] << " " << i;
    out << "</v></vertex_weights>\n";
}

}  // namespace

bool IsSkinned(WriteContext& c, KFbxMesh& mesh) {
    // Without the links option no mesh is skinned and every mesh is written as plain geometry.
    if (!c.mOptions.GetOption(KStreamOptionsFbx::eLinks)) return false;
    KFbxArray<KFbxDeformer*> clusters;
    Clusters(c, mesh, clusters);
    return !clusters.IsEmpty();
}

void WriteSkeletonRoots(WriteContext& c, KFbxMesh& mesh) {
    KFbxArray<KFbxDeformer*> clusters;
    Clusters(c, mesh, clusters);
    KFbxArray<KFbxNode*> roots;
    for (KFbxDeformer* d : clusters) {
        KFbxNode* root = d->GetLink();
        while (root->GetParent() && c.NodeIndex(root->GetParent()) >= 0) root = root->GetParent();
        // Duplicate roots are written once.
        if (roots.Find(root) < 0) roots.Add(root);
    }
    for (KFbxNode* root : roots) c.mOut << "<skeleton>#" << c.NodeId(root) << "</skeleton>\n";
}

void WriteControllers(WriteContext& c) {
    bool any = false;
    for (KFbxNode* node : c.mNodes) {
        KFbxMesh* mesh = node->GetMesh();
        if (!mesh) continue;
        // A mesh is skinned when the links option is on and at least one cluster links a written
        // node.
        bool skinned = IsSkinned(c, *mesh);
        // Links are the older form of the same skinning: only a mesh whose
        // skin is not written as clusters loses anything.
        if (mesh->GetLinkCount() > 0 && !skinned)
            c.Warn("Mesh of \"%s\": its links (the older form of skinning) are left out",
                   node->GetNameOnly().Buffer());
        if (!skinned) continue;
        KFbxArray<KFbxDeformer*> clusters;
        Clusters(c, *mesh, clusters);
        KString id("skin-");
        id += c.NodeId(node);
        c.mOut << (any ? "" : "<library_controllers>\n") << "<controller id=\"" << id.Buffer()
               << "\"><skin source=\"#geom-" << c.NodeId(node) << "\"><bind_shape_matrix>";
        any = true;
        // The first cluster's transform is the bind shape matrix, the same one WriteJoints
        // inverts.
        WriteMatrix(c.mOut, clusters[0]->GetMatrix(KFbxDeformer::eTRANSFORM).mData);
        c.mOut << "</bind_shape_matrix>\n";
        WriteJoints(c, id.Buffer(), clusters);
        WriteWeights(c, id.Buffer(), *mesh, clusters);
        c.mOut << "</skin></controller>\n";
    }
    if (any) c.mOut << "</library_controllers>\n";
}

}  // namespace kcollada
